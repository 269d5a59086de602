#include "AppServices.h"
#include "models/SafetyMode.h"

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

    // The windows do not exist yet: start the services, report, and exit cleanly.
    QTextStream(stdout) << "Tavro started (safety mode: " << tavro::toText(mode)
                        << "). The windows are not built yet; exiting.\n";
    return 0;
}
