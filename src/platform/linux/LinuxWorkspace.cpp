#include "platform/linux/LinuxWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

namespace {
Q_LOGGING_CATEGORY(lcWorkspace, "tavro.workspace")
}

namespace tavro {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kQueryTimeoutMs = 3000;

} // namespace

LinuxWorkspace::LinuxWorkspace()
    : LinuxWorkspace(&LinuxWorkspace::queryDefaultBrowser)
{
}

LinuxWorkspace::LinuxWorkspace(DefaultBrowserQuery defaultBrowser)
    : m_defaultBrowser(std::move(defaultBrowser))
{
}

QString LinuxWorkspace::queryDefaultBrowser()
{
    const QString program = QStandardPaths::findExecutable(u"xdg-settings"_s);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, {u"get"_s, u"default-web-browser"_s});
    if (!process.waitForFinished(kQueryTimeoutMs)) {
        qCWarning(lcWorkspace) << "xdg-settings did not name the default browser:" << process.errorString();
        process.kill();
        process.waitForFinished(kQueryTimeoutMs);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qCWarning(lcWorkspace) << "xdg-settings could not name the default browser, exit code" << process.exitCode();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> LinuxWorkspace::applicationLocation(const QString &identifier) const
{
    // Read again each time: applications come and go while the assistant runs.
    const DesktopEntries entries = DesktopEntries::load();
    std::optional<DesktopEntry> entry;
    if (identifier == safariIdentifier) {
        const QString browser = m_defaultBrowser ? m_defaultBrowser() : QString();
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
        return std::nullopt;
    return entry->path;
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
    qCWarning(lcWorkspace) << "neither gio nor gtk-launch is installed to launch" << location;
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
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcWorkspace) << "the file manager could not show the file:" << reply.errorName()
                               << reply.errorMessage();
        openFile(QFileInfo(path).absolutePath());
    }
}

} // namespace tavro
