#include "AppModel.h"

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/DateFormats.h"
#include "platform/Folders.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcDiagnostics, "tavro.diagnostics")

const QString kFolderName = u"TavroAgent Diagnostics"_s;

// The locale's abbreviated date and its time with seconds, in the system's zone.
QString reportDate(const QDateTime &moment)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long time format carries the zone name; the report's times do not.
    static const QRegularExpression zone(u"\\s*t+\\s*"_s);
    timeFormat.replace(zone, u" "_s);
    const QDateTime local = moment.toTimeZone(QTimeZone::systemTimeZone());
    return locale.toString(local.date(), format::abbreviatedDateFormat(locale)) + u", "_s +
           locale.toString(local.time(), timeFormat.trimmed());
}

FileSystemError writeError(const QString &path, const QString &reason)
{
    return FileSystemError{FileSystemError::Kind::fileWriteUnknown, path, reason};
}

} // namespace

QString AppModel::redacted(const QString &text)
{
    static const QRegularExpression keyValue(
        u"(?i)(api[_ -]?key|authorization|bearer|token|secret)\\s*[:=]\\s*[A-Za-z0-9_\\-\\.]{12,}"_s);
    static const QRegularExpression bearer(u"(?i)bearer\\s+[A-Za-z0-9_\\-\\.]{12,}"_s);
    static const QRegularExpression tokenLike(
        u"[A-Za-z0-9_\\-]{24,}\\.[A-Za-z0-9_\\-]{12,}\\.[A-Za-z0-9_\\-]{12,}"_s);
    static const QRegularExpression longRun(u"[A-Za-z0-9_\\-]{48,}"_s);
    QString result = text;
    for (const QRegularExpression *pattern : {&keyValue, &bearer, &tokenLike, &longRun})
        result.replace(*pattern, u"[redacted]"_s);
    return result;
}

QString AppModel::diagnosticsFolder() const
{
    const QString documents = m_platform.folders.documents();
    return documents.isEmpty() ? QString() : QDir(documents).filePath(kFolderName);
}

std::expected<QString, FileSystemError> AppModel::diagnosticsDirectoryURL()
{
    const QString folder = diagnosticsFolder();
    if (folder.isEmpty())
        return std::unexpected(writeError({}, u"There is no Documents folder."_s));
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return std::unexpected(writeError(folder, u"A file is in the place of the folder."_s));
    if (!files::makePrivateFolder(folder))
        return std::unexpected(writeError(folder, u"The folder could not be created."_s));
    return folder;
}

QString AppModel::diagnosticsTimestamp() const
{
    return m_platform.clock.now().toTimeZone(QTimeZone::systemTimeZone()).toString(u"yyyy-MM-dd-HH-mm-ss"_s);
}

std::optional<QString> AppModel::exportDiagnosticsReport()
{
    const LaunchReadinessSummary summary = launchReadiness();
    const auto fail = [this](const FileSystemError &error) {
        qCWarning(lcDiagnostics) << "Diagnostics export failed:" << error.message();
        assign(Field::diagnosticsExportStatus, m_diagnosticsExportStatus,
               u"Could not export diagnostics: "_s + error.message());
        appendLog(u"Diagnostics export failed: "_s + error.message());
    };
    const auto folder = diagnosticsDirectoryURL();
    if (!folder) {
        fail(folder.error());
        return std::nullopt;
    }
    const QString path = QDir(*folder).filePath(u"tavro-agent-diagnostics-"_s + diagnosticsTimestamp() + u".md"_s);
    if (const auto written = files::writeAtomically(path, diagnosticsMarkdown(summary).toUtf8()); !written) {
        fail(writeError(path, written.error()));
        return std::nullopt;
    }
    assign(Field::diagnosticsExportStatus, m_diagnosticsExportStatus,
           u"Saved diagnostics report: "_s + QFileInfo(path).fileName());
    appendLog(u"Diagnostics report exported."_s);
    m_platform.workspace.revealFile(path);
    return path;
}

QString AppModel::diagnosticsMarkdown(const LaunchReadinessSummary &summary) const
{
    const auto R = [](const QString &text) { return redacted(text); };
    QStringList lines{
        u"# Tavro Agent Diagnostics"_s,
        QString(),
        u"Generated: "_s + reportDate(m_platform.clock.now()),
        QString(),
        u"This report is designed for debugging. API keys and token-like strings are redacted before export."_s,
        QString(),
        u"## Launch Readiness"_s,
        QString(),
        u"Score: "_s + QString::number(summary.score) + u"%"_s,
        u"Status: "_s + summary.title,
        u"Detail: "_s + summary.detail,
        QString(),
    };
    for (const LaunchReadinessItem &item : summary.items) {
        lines.append(u"- ["_s + (item.state == ReadinessItem::State::ready ? u"x"_s : u" "_s) + u"] "_s +
                     toText(item.category) + u": "_s + item.title + u" - "_s + R(item.detail));
    }
    lines << QString() << u"## App State"_s << QString();
    lines << u"- Status: "_s + toText(m_status) << u"- Safety mode: "_s + toText(m_safetyMode)
          << u"- Provider: "_s + R(m_providerConfig.providerName) << u"- Model: "_s + R(m_providerConfig.modelName)
          << u"- Base URL: "_s + R(m_providerConfig.baseURL) << u"- Provider test: "_s + R(m_providerTestStatus)
          << u"- Voice provider: "_s + R(m_voiceConfig.providerName) << u"- Voice model: "_s + R(m_voiceConfig.modelName)
          << u"- Voice ID: "_s + R(m_voiceConfig.voiceID) << u"- Voice test: "_s + R(m_voiceTestStatus)
          << u"- Launch at login: "_s + m_launchAtLoginStatus << u"- Shortcuts: "_s + m_shortcutStatus;
    lines << QString() << u"## Permissions"_s << QString();
    lines << u"- Microphone: "_s + R(m_microphonePermissionDetail)
          << u"- Speech Recognition: "_s + R(m_speechPermissionDetail)
          << u"- Screen Recording: "_s + R(m_screenRecordingPermissionDetail)
          << u"- Accessibility: "_s + R(m_computerControlStatus) << u"- Active app: "_s + R(m_activeApplicationName);
    lines << QString() << u"## Recent Task History"_s << QString();
    if (m_taskHistory.isEmpty())
        lines << u"No task history yet."_s;
    for (const TaskHistoryEntry &entry : m_taskHistory.first(std::min<qsizetype>(m_taskHistory.size(), 20))) {
        lines << u"- "_s + reportDate(entry.updatedAt) + u" | "_s + toText(entry.state) + u" | "_s + entry.risk +
                     u" | "_s + R(entry.title)
              << u"  Summary: "_s + R(entry.summary);
    }
    lines << QString() << u"## Recent Logs"_s << QString();
    if (m_logs.isEmpty())
        lines << u"No logs yet."_s;
    for (const LocalLogEntry &entry : m_logs.first(std::min<qsizetype>(m_logs.size(), 80)))
        lines << u"- "_s + reportDate(entry.createdAt) + u" "_s + R(entry.message);
    return lines.join(u'\n');
}

} // namespace tavro
