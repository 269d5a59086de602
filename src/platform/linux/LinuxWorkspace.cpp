/*
 * Resolves application identifiers to desktop entries, and opens applications, addresses and files
 * by starting helper programs or calling the file manager over D-Bus. Where an answer is needed, a
 * coroutine waits on a Waiter that the process's signals or a timer finish, so the calling
 * thread's event loop keeps running. openUrl, openFile and the fallback of revealFile share the
 * static open, which uses no member and so does not depend on the workspace still existing after a
 * wait.
 */
#include "platform/linux/LinuxWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <QCoroDBusPendingCall>

namespace tavro {

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcWorkspace, "tavro.workspace")

// Kills the process once the timeout passes on the clock, unless the token is cancelled first.
QCoro::Task<void> killAfter(Clock &clock, std::chrono::milliseconds timeout, CancelToken token,
                            QPointer<QProcess> process)
{
    const bool elapsed = co_await clock.sleep(timeout, token);
    // The query may have returned and destroyed its process by now; the QPointer is null then.
    if (elapsed && process && process->state() != QProcess::NotRunning) {
        qCWarning(lcWorkspace) << "xdg-settings did not answer in time; the default browser is unknown";
        // Killing makes the process emit finished, which wakes the query; its exit status is then
        // not NormalExit, so the query answers with an empty name.
        process->kill();
    }
}

} // namespace

// The query keeps a reference to the clock, so the clock must outlive this workspace as well as
// each query.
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
    // Declared after the process and therefore destroyed before it, which also cuts the
    // connections: signals from the process's destructor cannot reach a waiter that is gone.
    detail::Waiter ended;
    QObject::connect(&process, &QProcess::finished, &ended, [&ended] { ended.finish(true); });
    // A process that fails to start never emits finished, so without this the wait would last
    // until the timeout and beyond. The other errors are left to finished or to the kill.
    QObject::connect(&process, &QProcess::errorOccurred, &ended, [&ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended.finish(false);
    });
    process.start(program, {u"get"_s, u"default-web-browser"_s});
    CancelSource answered;
    // Ends the sleep in killAfter on every way out, so that it does not linger for the rest of the
    // timeout.
    const auto stopWatching = qScopeGuard([&answered] { answered.cancel(); });
    // Not awaited: it runs up to its sleep and then continues beside the wait below.
    killAfter(clock, queryTimeout, answered.token(), &process);
    const bool ran = co_await ended.wait();
    if (!ran) {
        qCWarning(lcWorkspace) << "xdg-settings could not be started:" << process.errorString();
        co_return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qCWarning(lcWorkspace) << "xdg-settings could not name the default browser, exit code" << process.exitCode();
        co_return QString();
    }
    // The output ends in a line break, so "firefox.desktop\n" becomes "firefox.desktop".
    co_return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QCoro::Task<std::optional<QString>> LinuxWorkspace::applicationLocation(QString identifier) const
{
    QString browser;
    if (identifier == safariIdentifier && m_defaultBrowser) {
        // Nothing of this object is used after the wait.
        const QString answer = co_await m_defaultBrowser();
        browser = answer;
    }
    // Read again each time: applications come and go while the assistant runs.
    const DesktopEntries entries = DesktopEntries::load();
    std::optional<DesktopEntry> entry;
    // An unknown default browser gives no location; no other browser is put in its place.
    if (identifier == safariIdentifier) {
        if (!browser.isEmpty())
            entry = entries.byFileId(browser);
    } else if (identifier == chromeIdentifier) {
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
    // Anything but a desktop entry goes to the user's default program for it. For entries, gio
    // takes the full path while gtk-launch takes only the file name, so
    // "/usr/share/applications/firefox.desktop" is passed to it as "firefox.desktop". True means
    // the launcher was started, not that the application came up.
    if (!location.endsWith(u".desktop"_s))
        return QDesktopServices::openUrl(QUrl::fromLocalFile(location));
    const QString gio = QStandardPaths::findExecutable(u"gio"_s);
    if (!gio.isEmpty())
        return QProcess::startDetached(gio, {u"launch"_s, location});
    const QString gtkLaunch = QStandardPaths::findExecutable(u"gtk-launch"_s);
    if (!gtkLaunch.isEmpty())
        return QProcess::startDetached(gtkLaunch, {QFileInfo(location).fileName()});
    qCWarning(lcWorkspace) << "neither gio nor gtk-launch is installed to launch" << location;
    return false;
}

QCoro::Task<std::expected<void, QString>> LinuxWorkspace::open(QUrl url)
{
    const QString gio = QStandardPaths::findExecutable(u"gio"_s);
    if (gio.isEmpty()) {
        // Qt's own opener only says whether it found a program to start.
        if (QDesktopServices::openUrl(url))
            co_return std::expected<void, QString>{};
        co_return std::unexpected(u"no program to open it was found"_s);
    }
    // gio takes anything but a whole address for an option or a file name.
    if (url.isRelative() || !url.isValid())
        co_return std::unexpected(u"it is not a complete address"_s);
    const QString target = url.toString(QUrl::FullyEncoded);
    // On the heap, because a gio that is still running at the timeout outlives this coroutine.
    auto *process = new QProcess;
    detail::Waiter ended;
    QObject::connect(process, &QProcess::finished, &ended, [&ended] { ended.finish(true); });
    QObject::connect(process, &QProcess::errorOccurred, &ended, [&ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended.finish(false);
    });
    // The timeout also finishes with true, so ran alone does not mean that gio has ended; the
    // state check below tells the two apart. With the waiter as context, the timer does nothing
    // once the coroutine is over.
    QTimer::singleShot(openTimeout, &ended, [&ended] { ended.finish(true); });
    process->start(gio, {u"open"_s, target});
    const bool ran = co_await ended.wait();
    if (ran && process->state() != QProcess::NotRunning) {
        // Left to itself: gio may still be handing the address over.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        // The user name and password of an address stay out of the log.
        qCWarning(lcWorkspace) << "gio has not answered yet; taking" << url.toString(QUrl::RemoveUserInfo)
                               << "as opened";
        co_return std::expected<void, QString>{};
    }
    // From here the process has ended or never started, and each remaining return deletes it.
    const std::unique_ptr<QProcess> done(process);
    if (!ran)
        co_return std::unexpected(u"gio could not be started"_s);
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0)
        co_return std::expected<void, QString>{};
    // gio says "gio: <address>: <reason>".
    QString reason = QString::fromUtf8(process->readAllStandardError()).trimmed().section(u'\n', -1);
    // With T as the target, "gio: T: Not supported" is cut to "Not supported". A line of another
    // shape is passed on whole.
    const QString prefix = u"gio: "_s + target + u": "_s;
    if (reason.startsWith(prefix))
        reason = reason.mid(prefix.size());
    qCWarning(lcWorkspace) << "gio could not open" << url.toString(QUrl::RemoveUserInfo) << ":" << reason;
    co_return std::unexpected(reason.isEmpty() ? u"no program took it"_s : reason);
}

QCoro::Task<std::expected<void, QString>> LinuxWorkspace::openUrl(QUrl url)
{
    return open(std::move(url));
}

QCoro::Task<std::expected<void, QString>> LinuxWorkspace::openFile(QString path)
{
    return open(QUrl::fromLocalFile(path));
}

QCoro::Task<std::expected<void, QString>> LinuxWorkspace::revealFile(QString path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                       u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // ShowItems takes a list of URIs and a startup id, which is left empty.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Only static calls follow the wait, so the workspace may be gone by then.
    const QString folder = QFileInfo(path).absolutePath();
    // When the time runs out, D-Bus delivers an error message as the answer, so a silent file
    // manager leads to the folder just as a missing one does.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, int(queryTimeout.count()));
    const QDBusMessage answer = co_await pending;
    if (answer.type() != QDBusMessage::ErrorMessage)
        co_return std::expected<void, QString>{};
    qCWarning(lcWorkspace) << "The file manager did not show the file, so its folder opens:" << answer.errorName()
                           << answer.errorMessage();
    co_return co_await open(QUrl::fromLocalFile(folder));
}

} // namespace tavro
