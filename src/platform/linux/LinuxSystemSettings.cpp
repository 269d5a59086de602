/*
 * Translates a settings address into a pane of one settings program and starts that program. The
 * translation is a static function without side effects, so an address can be checked without
 * starting anything; every failure in open ends in a log line only, as the caller gets no result.
 */
#include "platform/linux/LinuxSystemSettings.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

namespace {
Q_LOGGING_CATEGORY(lcSettings, "tavro.settings")
}

namespace tavro {

using namespace Qt::Literals::StringLiterals;

LinuxSystemSettings::LinuxSystemSettings(QStringList programFolders)
    : m_folders(std::move(programFolders))
{
}

QString LinuxSystemSettings::paneFor(const QUrl &address)
{
    // These addresses have no "//" part, so what stands between the colon and the question mark is
    // the path, without a leading slash.
    if (address.scheme() != u"x-apple.systempreferences"_s || address.path() != u"com.apple.preference.security"_s)
        return {};
    if (address.query() == u"Privacy_Accessibility"_s)
        return u"universal-access"_s;
    return {};
}

void LinuxSystemSettings::open(const QUrl &address)
{
    const QString pane = paneFor(address);
    if (pane.isEmpty()) {
        qCWarning(lcSettings) << "no settings pane here for" << address.toString();
        return;
    }
    const QString program = m_folders.isEmpty() ? QStandardPaths::findExecutable(programName)
                                                : QStandardPaths::findExecutable(programName, m_folders);
    if (program.isEmpty()) {
        qCWarning(lcSettings) << "no settings program is installed:" << programName;
        return;
    }
    if (!QProcess::startDetached(program, {pane}))
        qCWarning(lcSettings) << "could not start" << program;
}

} // namespace tavro
