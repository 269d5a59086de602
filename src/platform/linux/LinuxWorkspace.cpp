#include "platform/linux/LinuxWorkspace.h"

#include "services/AutomationService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

namespace tavro {

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcWorkspace, "tavro.workspace")

// Kills the process once the timeout passes on the clock, unless the token is cancelled first.
QCoro::Task<void> killAfter(Clock &clock, std::chrono::milliseconds timeout, CancelToken token,
                            QPointer<QProcess> process)
{
    const bool elapsed = co_await clock.sleep(timeout, token);
    if (elapsed && process && process->state() != QProcess::NotRunning) {
        qCWarning(lcWorkspace) << "xdg-settings did not answer in time; the default browser is unknown";
        process->kill();
    }
}

} // namespace

LinuxWorkspace::LinuxWorkspace(Clock &clock)
    : LinuxWorkspace([&clock] { return queryDefaultBrowser(clock); })
{
}

LinuxWorkspace::LinuxWorkspace(DefaultBrowserQuery defaultBrowser)
    : m_defaultBrowser(std::move(defaultBrowser))
{
}

QCoro::Task<QString> LinuxWorkspace::queryDefaultBrowser(Clock &clock)
{
    const QString program = QStandardPaths::findExecutable(u"xdg-settings"_s);
    if (program.isEmpty())
        co_return QString();
    QProcess process;
    detail::Waiter ended;
    QObject::connect(&process, &QProcess::finished, &ended, [&ended] { ended.finish(true); });
    QObject::connect(&process, &QProcess::errorOccurred, &ended, [&ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended.finish(false);
    });
    process.start(program, {u"get"_s, u"default-web-browser"_s});
    CancelSource answered;
    const auto stopWatching = qScopeGuard([&answered] { answered.cancel(); });
    killAfter(clock, queryTimeout, answered.token(), &process);
    const bool ran = co_await ended.wait();
    if (!ran) {
        qCWarning(lcWorkspace) << "xdg-settings could not be started:" << process.errorString();
        co_return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return QString();
    co_return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QCoro::Task<std::optional<QString>> LinuxWorkspace::applicationLocation(QString identifier) const
{
    QString browser;
    if (identifier == AutomationService::safariIdentifier && m_defaultBrowser) {
        // Nothing of this object is used after the wait.
        const QString answer = co_await m_defaultBrowser();
        browser = answer;
    }
    // Read again each time: applications come and go while the assistant runs.
    const DesktopEntries entries = DesktopEntries::load();
    std::optional<DesktopEntry> entry;
    if (identifier == AutomationService::safariIdentifier) {
        if (!browser.isEmpty())
            entry = entries.byFileId(browser);
    } else if (identifier == AutomationService::chromeIdentifier) {
        entry = entries.byFileId(u"google-chrome"_s);
        if (!entry)
            entry = entries.byFileId(u"chromium"_s);
    } else {
        entry = entries.find(identifier);
    }
    if (!entry)
        co_return std::nullopt;
    co_return entry->path;
}

bool LinuxWorkspace::fileExists(const QString &path) const
{
    return QFileInfo::exists(path);
}

bool LinuxWorkspace::openApplication(const QString &location)
{
    if (!location.endsWith(u".desktop"_s))
        return openFile(location);
    const QString gio = QStandardPaths::findExecutable(u"gio"_s);
    if (!gio.isEmpty())
        return QProcess::startDetached(gio, {u"launch"_s, location});
    const QString gtkLaunch = QStandardPaths::findExecutable(u"gtk-launch"_s);
    if (!gtkLaunch.isEmpty())
        return QProcess::startDetached(gtkLaunch, {QFileInfo(location).fileName()});
    return false;
}

bool LinuxWorkspace::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool LinuxWorkspace::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void LinuxWorkspace::revealFile(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                       u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The answer comes later; without a file manager the folder opens instead. Only
    // static calls follow, so the workspace may be gone by then.
    const QString folder = QFileInfo(path).absolutePath();
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, int(queryTimeout.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        if (!done->isError())
            return;
        qCWarning(lcWorkspace) << "The file manager did not show the file, so its folder opens:"
                               << done->error().message();
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
}

} // namespace tavro
