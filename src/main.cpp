#include "AppModel.h"
#include "AppServices.h"
#include "services/SafetyModeStore.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

namespace {

// Builds the model's state, reports it, and ends: the windows are not built yet.
QCoro::Task<void> startUp(tavro::AppServices &services)
{
    co_await services.start();
    const tavro::AppModel &model = services.model();
    QTextStream out(stdout);
    out << "Tavro started. Safety mode: " << tavro::toText(model.safetyMode())
        << ". Provider: " << model.providerConfig().providerName << " (" << model.providerConfig().modelName << "), "
        << model.apiKeyStatus() << ".\n"
        << "Computer control: " << model.computerControlStatus() << "\n"
        << "The windows are not built yet; exiting.\n";
    out.flush();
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
    // The start-up waits on the keychain and the accessibility bus, so it runs inside the
    // event loop.
    QTimer::singleShot(0, &app, [&services] { startUp(services); });
    return app.exec();
}
