#include "AppDelegate.h"

#include "core/WorkerCall.h"
#include "core/WriteQueue.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
Q_LOGGING_CATEGORY(lcEntry, "tavro.shell")

// How long the end of a run waits for workers still busy (a long request being planned, a
// file being written) before it gives up on its cleanup.
constexpr auto kWorkerWaitLimit = std::chrono::seconds(3);
} // namespace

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
    const int code = app.exec();

    // A worker reads statics (the planner's tables, Qt's and the libraries' own) that are
    // destroyed once main returns, so the run ends after its workers. One still busy at the
    // limit (a keyring call waiting on its prompt) may use anything the cleanup would free:
    // the stores' last writes are made and the process ends without the cleanup.
    if (const QStringList busy = tavro::runningWorkers(); !busy.isEmpty())
        qCInfo(lcEntry).noquote() << "Waiting for workers to finish:" << busy.join(u", ");
    const QStringList running = tavro::waitForWorkers(kWorkerWaitLimit);
    if (!running.isEmpty()) {
        qCWarning(lcEntry).noquote() << "Ending without the cleanup; workers still running:" << running.join(u", ");
        tavro::records::WriteQueue::shared().retryFailedAndFinish();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
