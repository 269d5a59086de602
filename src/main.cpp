#include "AppServices.h"
#include "services/SafetyModeStore.h"

#include <QApplication>
#include <QTextStream>

namespace {

// The windows do not exist yet: build the services, report, and exit cleanly.
QCoro::Task<void> reportAndQuit(tavro::AppServices &services)
{
    const tavro::SafetyMode mode = tavro::loadSafetyMode(services.defaults());
    const tavro::ProviderConfiguration provider = services.providerSettings().loadConfiguration();
    const tavro::AdvancedComputerUseReport report = co_await services.computerControl().advancedReport();
    QTextStream out(stdout);
    out << "Tavro started. Safety mode: " << tavro::toText(mode) << ". Provider: " << provider.providerName << " ("
        << provider.modelName << ").\n"
        << report.summary() << "\n"
        << "The windows are not built yet; exiting.\n";
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavroAgent"));
    QApplication::setOrganizationName(QStringLiteral("Tavro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavro"));

    tavro::AppServices services;
    QMetaObject::invokeMethod(&app, [&services] { reportAndQuit(services); }, Qt::QueuedConnection);
    return app.exec();
}
