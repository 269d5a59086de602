#include "AppDelegate.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavroAgent"));
    QApplication::setOrganizationName(QStringLiteral("Tavro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavro Agent"));
    QApplication::setDesktopFileName(QStringLiteral("org.tavro.TavroAgent"));
    // Hidden windows are kept for the whole run; the delegate decides when the run ends.
    QApplication::setQuitOnLastWindowClosed(false);

    tavro::AppDelegate delegate;
    delegate.quitOnTerminationSignals();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    // The session's instance is claimed over the bus and the start-up waits on the
    // keyring and the accessibility bus, so both run inside the event loop.
    QTimer::singleShot(0, &delegate, [&delegate] { [[maybe_unused]] auto started = delegate.start(); });
    return app.exec();
}
