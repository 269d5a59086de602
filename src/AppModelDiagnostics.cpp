#include "AppModel.h"

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/DateFormats.h"
#include "core/TextUtils.h"
#include "core/WorkerCall.h"
#include "platform/Folders.h"
#include "platform/Workspace.h"
#include "services/HttpClient.h"
#include "services/KeychainService.h"
#include "services/ProviderSettingsStore.h"
#include "services/SocialConnectorStore.h"
#include "services/VoiceSettingsStore.h"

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
const QString kFilePrefix = u"tavro-agent-diagnostics-"_s;
const QString kFileSuffix = u".md"_s;
// Reports exported within one second get "-2", "-3", ... after the time.
constexpr int kMaxNameAttempts = 1000;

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

// The longest message a report line keeps.
constexpr qsizetype kLineLimit = 4000;
// The shortest start of a saved secret taken out where a line was cut before the report:
// fewer characters tell little and end ordinary words too often.
constexpr qsizetype kShortestCutSecret = 4;

std::expected<QString, FileSystemError> makeDiagnosticsFolder(const QString &folder)
{
    if (folder.isEmpty())
        return std::unexpected(writeError({}, u"There is no Documents folder."_s));
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return std::unexpected(writeError(folder, u"A file is in the place of the folder."_s));
    if (const auto made = files::makePrivateFolder(folder); !made)
        return std::unexpected(writeError(folder, u"The folder could not be created: "_s + made.error()));
    return folder;
}

// Writes the report under the first name of its second that no report holds yet: a
// report is never replaced.
std::expected<QString, FileSystemError> writeNewReport(const QString &folder, const QString &stamp,
                                                       const QByteArray &data)
{
    const QString first = QDir(folder).filePath(kFilePrefix + stamp + kFileSuffix);
    auto staged = files::StagedFile::write(first, data);
    if (!staged)
        return std::unexpected(writeError(first, staged.error()));
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString path = attempt == 1 ? first
                                          : QDir(folder).filePath(kFilePrefix + stamp + u"-"_s +
                                                                  QString::number(attempt) + kFileSuffix);
        const auto placed = staged->placeNew(path);
        if (!placed)
            return std::unexpected(writeError(path, placed.error()));
        if (*placed)
            return path;
    }
    return std::unexpected(writeError(first, u"Too many reports in this second."_s));
}

// How many characters the text ends with of the start of a saved secret (as saved or
// trimmed): 0 when fewer than the shortest that counts.
qsizetype cutSecretLength(QStringView text, const QStringList &secrets)
{
    qsizetype longest = 0;
    for (const QString &secret : secrets) {
        for (const QString &form : {secret, text::trimmed(secret)}) {
            for (qsizetype n = std::min(form.size() - 1, text.size()); n > longest; --n) {
                if (text[text.size() - n] == form[0] && text.endsWith(QStringView(form).first(n))) {
                    longest = n;
                    break;
                }
            }
        }
    }
    return longest >= kShortestCutSecret ? longest : 0;
}

// A text cut before it reached the report (a stored copy, a log line, a history summary)
// may hold, where it was cut, the start of a saved secret that no whole match finds.
// Every cut ends in "\u2026" (the storage mark starts with it), and a cut text may stand
// inside a longer one: such a start is taken out before each.
QString withoutCutSecrets(const QString &text, const QStringList &secrets)
{
    const QChar ellipsis(u'\u2026');
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(ellipsis); at >= 0; at = text.indexOf(ellipsis, at + 1)) {
        const QStringView before = QStringView(text).sliced(copied, at - copied);
        const qsizetype cut = cutSecretLength(before, secrets);
        if (cut == 0)
            continue;
        out.append(before.chopped(cut)).append(u"[redacted]"_s);
        copied = at;
    }
    if (copied == 0)
        return text;
    return out.append(QStringView(text).sliced(copied));
}

} // namespace

// The report's redaction rules, each one pass over the text, so a long run costs its length
// and not its square. Each pass gives what its regular expression, replacing every match
// with the marker, gives:
//   key values     (?i)(api[_ -]?key|authorization|bearer|token|secret)\s*[:=]\s*[A-Za-z0-9_\-\.]{12,}
//   bearer tokens  (?i)bearer\s+[A-Za-z0-9_\-\.]{12,}
//   token-like     [A-Za-z0-9_\-]{24,}\.[A-Za-z0-9_\-]{12,}\.[A-Za-z0-9_\-]{12,}
//   long runs      [A-Za-z0-9_\-]{48,}
// with \s ASCII white space, and case ignored as that search ignores it: also the Kelvin
// sign for k and the long s for s.
namespace redaction {
namespace {

const QString kMarker = QStringLiteral("[redacted]");

bool isAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// [A-Za-z0-9_\-]
bool isRunCharacter(char16_t c)
{
    return isAsciiLetterOrDigit(c) || c == u'_' || c == u'-';
}

// [A-Za-z0-9_\-\.] with case ignored, which takes in the other cases of k and s.
bool isKeyCharacter(char16_t c)
{
    return isRunCharacter(c) || c == u'.' || c == 0x212A || c == 0x017F;
}

bool isSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The lower-case ASCII letter `lower`, ignoring case.
bool isLetter(char16_t c, char lower)
{
    if (c < 128)
        return (c | 0x20) == lower;
    return (lower == 'k' && c == 0x212A) || (lower == 's' && c == 0x017F);
}

// The end of `word` (lower-case letters and the blanks and dashes of "api key") read at
// `at`, or -1.
qsizetype wordEnd(QStringView text, qsizetype at, std::string_view word)
{
    if (text.size() - at < qsizetype(word.size()))
        return -1;
    for (size_t i = 0; i < word.size(); ++i) {
        const char w = word[i];
        const char16_t c = text[at + qsizetype(i)].unicode();
        if (w >= 'a' && w <= 'z' ? !isLetter(c, w) : c != char16_t(w))
            return -1;
    }
    return at + qsizetype(word.size());
}

qsizetype skip(QStringView text, qsizetype at, bool (*is)(char16_t))
{
    while (at < text.size() && is(text[at].unicode()))
        ++at;
    return at;
}

// The end of twelve or more key characters at `at`, or -1.
qsizetype secretEnd(QStringView text, qsizetype at)
{
    const qsizetype end = skip(text, at, isKeyCharacter);
    return end - at >= 12 ? end : -1;
}

// The end of a key word at `at`: api, an optional "_", " " or "-", then key; or one of
// the others. At most one of them starts with the letters found there.
qsizetype keyWordEnd(QStringView text, qsizetype at)
{
    if (const qsizetype api = wordEnd(text, at, "api"); api >= 0) {
        if (api < text.size() && (text[api] == u'_' || text[api] == u' ' || text[api] == u'-'))
            if (const qsizetype end = wordEnd(text, api + 1, "key"); end >= 0)
                return end;
        return wordEnd(text, api, "key");
    }
    for (std::string_view word : {"authorization", "bearer", "token", "secret"})
        if (const qsizetype end = wordEnd(text, at, word); end >= 0)
            return end;
    return -1;
}

// Replaces every match that `matchEnd` finds at a position, scanning from the left and
// going on after each match.
template <typename MatchEnd>
QString replaceMatches(const QString &text, MatchEnd matchEnd)
{
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = matchEnd(at);
        if (end < 0) {
            ++at;
            continue;
        }
        out.append(QStringView(text).sliced(copied, at - copied)).append(kMarker);
        at = copied = end;
    }
    if (copied == 0)
        return text;
    return out.append(QStringView(text).sliced(copied));
}

// Calls `matchEnd` only where a run starts: a match made of whole runs can start nowhere
// else, and inside a run the outcome is the same as at its start.
template <typename MatchEnd>
QString replaceRuns(const QString &text, MatchEnd matchEnd)
{
    const QStringView view(text);
    return replaceMatches(text, [&](qsizetype at) -> qsizetype {
        if (!isRunCharacter(view[at].unicode()) || (at > 0 && isRunCharacter(view[at - 1].unicode())))
            return -1;
        return matchEnd(at, skip(view, at, isRunCharacter));
    });
}

} // namespace

QString keyValues(const QString &text)
{
    const QStringView view(text);
    return replaceMatches(text, [&](qsizetype at) -> qsizetype {
        const qsizetype word = keyWordEnd(view, at);
        if (word < 0)
            return -1;
        const qsizetype sign = skip(view, word, isSpace);
        if (sign >= view.size() || (view[sign] != u':' && view[sign] != u'='))
            return -1;
        return secretEnd(view, skip(view, sign + 1, isSpace));
    });
}

QString bearerTokens(const QString &text)
{
    const QStringView view(text);
    return replaceMatches(text, [&](qsizetype at) -> qsizetype {
        const qsizetype word = wordEnd(view, at, "bearer");
        if (word < 0)
            return -1;
        const qsizetype token = skip(view, word, isSpace);
        return token > word ? secretEnd(view, token) : -1;
    });
}

QString tokenRuns(const QString &text)
{
    const QStringView view(text);
    const qsizetype n = view.size();
    // Three runs joined by single dots, of 24, 12 and 12 or more: each part takes its
    // whole run, so a token starts where a run does.
    const QString tokens = replaceRuns(text, [&](qsizetype first, qsizetype firstEnd) -> qsizetype {
        if (firstEnd - first < 24 || firstEnd >= n || view[firstEnd] != u'.')
            return -1;
        const qsizetype second = firstEnd + 1;
        const qsizetype secondEnd = skip(view, second, isRunCharacter);
        if (secondEnd - second < 12 || secondEnd >= n || view[secondEnd] != u'.')
            return -1;
        const qsizetype third = secondEnd + 1;
        const qsizetype thirdEnd = skip(view, third, isRunCharacter);
        return thirdEnd - third >= 12 ? thirdEnd : -1;
    });
    // Then every run of 48 or more.
    return replaceRuns(tokens, [](qsizetype start, qsizetype end) -> qsizetype {
        return end - start >= 48 ? end : -1;
    });
}

} // namespace redaction

QString AppModel::redacted(const QString &text)
{
    return redaction::tokenRuns(redaction::bearerTokens(redaction::keyValues(text)));
}

QString AppModel::diagnosticsFilePattern()
{
    return kFilePrefix + u"*"_s + kFileSuffix;
}

QString AppModel::diagnosticsFolder() const
{
    const QString documents = m_platform.folders.documents();
    return documents.isEmpty() ? QString() : QDir(documents).filePath(kFolderName);
}

std::expected<QString, FileSystemError> AppModel::diagnosticsDirectoryURL()
{
    return makeDiagnosticsFolder(diagnosticsFolder());
}

QString AppModel::diagnosticsTimestamp() const
{
    return m_platform.clock.now().toTimeZone(QTimeZone::systemTimeZone()).toString(u"yyyy-MM-dd-HH-mm-ss"_s);
}

QCoro::Task<QStringList> AppModel::savedSecrets()
{
    const JobGuard alive = guard();
    QStringList secrets;
    // Read whatever address they were saved for: a key the user pasted anywhere is
    // still that key.
    const std::pair<KeychainService *, QString> keys[] = {
        {&m_settingsStore.keychain(), m_settingsStore.apiKeyAccount()},
        {&m_voiceSettingsStore.keychain(), m_voiceSettingsStore.apiKeyAccount()},
    };
    for (const auto &[keychain, account] : keys) {
        const auto key = co_await keychain->read(account);
        if (!alive)
            co_return {};
        if (key && !text::trimmed(*key).isEmpty())
            secrets.append(*key);
    }
    const QList<SocialConnectorProfile> connectors = m_socialConnectors;
    KeychainService &keychain = m_settingsStore.keychain();
    for (const SocialConnectorProfile &connector : connectors) {
        if (!connector.webhookURL.isEmpty())
            secrets.append(connector.webhookURL);
        if (!connector.botTokenSaved)
            continue;
        const auto token = co_await keychain.read(SocialConnectorStore::secretAccount(connector.id));
        if (!alive)
            co_return {};
        if (token && !text::trimmed(*token).isEmpty())
            secrets.append(*token);
    }
    co_return secrets;
}

QCoro::Task<std::optional<QString>> AppModel::exportDiagnosticsReport()
{
    const JobGuard alive = guard();
    const QList<DiagnosticsLine> lines = diagnosticsLines(launchReadiness());
    const QStringList secrets = co_await savedSecrets();
    if (!alive)
        co_return std::nullopt;
    const QString folder = diagnosticsFolder();
    const QString stamp = diagnosticsTimestamp();
    // The redaction reads every line and the write waits for the disk: neither may hold up
    // the window.
    const auto writing = startOnWorker(
        [lines, secrets, folder, stamp]() -> std::expected<QString, FileSystemError> {
            const QString markdown = diagnosticsMarkdown(lines, secrets);
            if (const auto made = makeDiagnosticsFolder(folder); !made)
                return std::unexpected(made.error());
            return writeNewReport(folder, stamp, markdown.toUtf8());
        },
        u"diagnostics"_s);
    const auto written = co_await workerResult(writing);
    if (!alive)
        co_return std::nullopt;
    if (!written) {
        const QString reason = written.error().message();
        qCWarning(lcDiagnostics) << "Diagnostics export failed:" << reason;
        assign(Field::diagnosticsExportStatus, m_diagnosticsExportStatus, u"Could not export diagnostics: "_s + reason);
        appendLog(u"Diagnostics export failed: "_s + reason);
        co_return std::nullopt;
    }
    const QString path = *written;
    const QFileInfo file(path);
    const QString saved = u"Saved diagnostics report: "_s + file.fileName() + u" in "_s + file.absolutePath();
    assign(Field::diagnosticsExportStatus, m_diagnosticsExportStatus, saved + u"."_s);
    appendLog(u"Diagnostics report exported."_s);
    m_diagnosticsFolderFailure.clear();
    const auto shown = co_await m_platform.workspace.revealFile(path);
    if (!alive)
        co_return path;
    if (!shown) {
        m_diagnosticsFolderFailure = shown.error();
        assign(Field::diagnosticsExportStatus, m_diagnosticsExportStatus,
               saved + u". The folder could not be opened: "_s + text::asSentence(shown.error()));
    }
    co_return path;
}

QString AppModel::diagnosticsMarkdown(const QList<DiagnosticsLine> &lines, const QStringList &secrets)
{
    QStringList out;
    out.reserve(lines.size());
    for (const DiagnosticsLine &line : lines) {
        QString head = line.head;
        QString value = line.value;
        for (const QString &secret : secrets) {
            head = http::redacted(std::move(head), secret);
            value = http::redacted(std::move(value), secret);
        }
        value = withoutCutSecrets(value, secrets);
        // Cut once redacted, so no secret is cut short of what finds it.
        out.append(head + text::capped(line.redactsValue ? redacted(value) : value, kLineLimit));
    }
    return out.join(u'\n');
}

QList<AppModel::DiagnosticsLine> AppModel::diagnosticsLines(const LaunchReadinessSummary &summary) const
{
    QList<DiagnosticsLine> lines;
    // A fixed line, and one whose value is checked for secrets.
    const auto fixed = [&](const QString &text) { lines.append({text, QString(), false}); };
    const auto value = [&](const QString &head, const QString &text, bool redacts = true) {
        lines.append({head, text, redacts});
    };
    fixed(u"# Tavro Agent Diagnostics"_s);
    fixed({});
    fixed(u"Generated: "_s + reportDate(m_platform.clock.now()));
    fixed({});
    fixed(u"This report is designed for debugging. API keys and token-like strings are redacted before export."_s);
    fixed({});
    fixed(u"## Launch Readiness"_s);
    fixed({});
    fixed(u"Score: "_s + QString::number(summary.score) + u"%"_s);
    fixed(u"Status: "_s + summary.title);
    fixed(u"Detail: "_s + summary.detail);
    fixed({});
    for (const LaunchReadinessItem &item : summary.items) {
        value(u"- ["_s + (item.state == ReadinessItem::State::ready ? u"x"_s : u" "_s) + u"] "_s +
                  toText(item.category) + u": "_s + item.title + u" - "_s,
              item.detail);
    }
    fixed({});
    fixed(u"## App State"_s);
    fixed({});
    fixed(u"- Status: "_s + toText(m_status));
    fixed(u"- Safety mode: "_s + toText(m_safetyMode));
    value(u"- Provider: "_s, m_providerConfig.providerName);
    value(u"- Model: "_s, m_providerConfig.modelName);
    value(u"- Base URL: "_s, m_providerConfig.baseURL);
    value(u"- Provider test: "_s, m_providerTestStatus);
    value(u"- Voice provider: "_s, m_voiceConfig.providerName);
    value(u"- Voice model: "_s, m_voiceConfig.modelName);
    value(u"- Voice ID: "_s, m_voiceConfig.voiceID);
    value(u"- Voice test: "_s, m_voiceTestStatus);
    value(u"- Launch at login: "_s, m_launchAtLoginStatus, false);
    value(u"- Shortcuts: "_s, m_shortcutStatus, false);
    fixed({});
    fixed(u"## Permissions"_s);
    fixed({});
    value(u"- Microphone: "_s, m_microphonePermissionDetail);
    value(u"- Speech recognizer: "_s, m_speechPermissionDetail);
    value(u"- Screen capture: "_s, m_screenRecordingPermissionDetail);
    value(u"- Accessibility: "_s, m_computerControlStatus);
    value(u"- Active app: "_s, m_activeApplicationName);
    fixed({});
    fixed(u"## Recent Task History"_s);
    fixed({});
    if (m_taskHistory.isEmpty())
        fixed(u"No task history yet."_s);
    for (const TaskHistoryEntry &entry : m_taskHistory.first(std::min<qsizetype>(m_taskHistory.size(), 20))) {
        value(u"- "_s + reportDate(entry.updatedAt) + u" | "_s + toText(entry.state) + u" | "_s + entry.risk +
                  u" | "_s,
              entry.title);
        value(u"  Summary: "_s, entry.summary);
    }
    fixed({});
    fixed(u"## Recent Logs"_s);
    fixed({});
    if (m_logs.isEmpty())
        fixed(u"No logs yet."_s);
    for (const LocalLogEntry &entry : m_logs.first(std::min<qsizetype>(m_logs.size(), 80)))
        value(u"- "_s + reportDate(entry.createdAt) + u" "_s, entry.message);
    return lines;
}

} // namespace tavro
