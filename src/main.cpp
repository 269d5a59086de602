#include "AppDelegate.h"
#include "views/components/TavroMiniIcon.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

// The installed icon where the theme has it, else the same planet drawn here.
QIcon applicationIcon()
{
    QPixmap drawn(128, 128);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    tavro::TavroMiniIcon::paint(painter, QPointF(4, 4), 120);
    painter.end();
    return QIcon::fromTheme(QStringLiteral("org.tavro.TavroAgent"), QIcon(drawn));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavroAgent"));
    QApplication::setOrganizationName(QStringLiteral("Tavro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavro Agent"));
    QApplication::setDesktopFileName(QStringLiteral("org.tavro.TavroAgent"));
    QApplication::setWindowIcon(applicationIcon());
    // Hidden windows are kept for the whole run; the delegate decides when the run ends.
    QApplication::setQuitOnLastWindowClosed(false);

    tavro::AppDelegate delegate;
    delegate.quitOnTerminationSignals();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    // The start-up waits on the keychain and the accessibility bus, so it runs inside the
    // event loop.
    QTimer::singleShot(0, &delegate, [&delegate] {
        [[maybe_unused]] auto launch = delegate.applicationDidFinishLaunching();
    });
    return app.exec();
}
