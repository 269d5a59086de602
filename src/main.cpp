#include "AppServices.h"
#include "services/SafetyModeStore.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavroAgent"));
    QApplication::setOrganizationName(QStringLiteral("Tavro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavro"));

    tavro::AppServices services;
    const tavro::SafetyMode mode = tavro::loadSafetyMode(services.defaults());
    const tavro::ProviderConfiguration provider = services.providerSettings().loadConfiguration();

    // The windows do not exist yet: build the services, report, and exit cleanly.
    QTextStream out(stdout);
    out << "Tavro started. Safety mode: " << tavro::toText(mode) << ". Provider: " << provider.providerName << " ("
        << provider.modelName << ").\n"
        << services.computerControl().advancedReport().summary() << "\n"
        << "The windows are not built yet; exiting.\n";
    return 0;
}
