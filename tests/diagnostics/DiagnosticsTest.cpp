#include "core/TextUtils.h"
#include "models/StoredText.h"
#include "services/LogStore.h"
#include "services/TaskHistoryStore.h"

#include "support/Coro.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/QStringPrinter.h"
#include "support/SeededRandom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// While one lives, the folders made and the files moved into place under a path holding
// `within`, each with the thread that asked; the program's own calls reach the
// functions below before the C library.
class FileCalls {
public:
    struct Call {
        QByteArray name;
        Qt::HANDLE thread = nullptr;
    };

    explicit FileCalls(QByteArray within)
    {
        const std::lock_guard lock(s_mutex);
        s_within = std::move(within);
        s_calls.clear();
        s_watching = true;
    }
    ~FileCalls() { s_watching = false; }
    FileCalls(const FileCalls &) = delete;
    FileCalls &operator=(const FileCalls &) = delete;

    QList<Call> calls() const
    {
        const std::lock_guard lock(s_mutex);
        return s_calls;
    }

    static void record(const char *name, const char *path)
    {
        if (!s_watching || !path)
            return;
        const std::lock_guard lock(s_mutex);
        if (QByteArrayView(path).contains(s_within))
            s_calls.append({name, QThread::currentThreadId()});
    }

private:
    static inline std::atomic<bool> s_watching = false;
    static inline std::mutex s_mutex;
    static inline QByteArray s_within;
    static inline QList<Call> s_calls;
};

} // namespace

extern "C" int mkdir(const char *path, mode_t mode) noexcept
{
    FileCalls::record("mkdir", path);
    return int(::syscall(SYS_mkdirat, AT_FDCWD, path, mode));
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    FileCalls::record("rename", to);
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

// The move that never replaces a file.
extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    FileCalls::record("rename", to);
    return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using Probe = test::ModelProbe;
using State = ReadinessItem::State;

namespace {

const QString kKeySaved = u"API key saved in keyring"_s;

// Every launch check ready: tested provider, model, system voice, permissions,
// accessibility, a safety mode other than chat only, login item, onboarding done.
AppModel &startAllReady(test::ModelHarness &h)
{
    AppModel &m = h.start({.providerKey = u"sk-0123456789"_s, .onboardingCompleted = true});
    Probe::setProviderTestStatus(m, u"Connected. The provider answered."_s);
    Probe::setPermissionStates(m, State::ready);
    Probe::setComputerControlStatus(m, u"Ready. The accessibility bus is on."_s);
    Probe::setLaunchAtLogin(m, true);
    Probe::setSafetyMode(m, SafetyMode::askBeforeActions);
    return m;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(Readiness, ScoreAndHeadlineAtTheirBoundaries)
{
    const struct {
        const char *name;
        std::function<void(AppModel &)> change;
        int score;
        QString title;
        QString detail;
    } cases[] = {
        {"all ready", [](AppModel &) {}, 100, u"Launch-ready foundation"_s,
         u"Tavro is ready for serious local testing."_s},
        {"21 of 24",
         [](AppModel &m) {
             Probe::setLaunchAtLogin(m, false);
             m.setHasCompletedOnboarding(false);
             Probe::setComputerControlStatus(m, u"Needs the accessibility bus on."_s);
         },
         88, u"Launch-ready foundation"_s, u"Tavro is ready for serious local testing."_s},
        {"20 of 24",
         [](AppModel &m) {
             Probe::setLaunchAtLogin(m, false);
             Probe::setComputerControlStatus(m, u"Needs the accessibility bus on."_s);
             Probe::setSafetyMode(m, SafetyMode::chatOnly);
             Probe::setVoiceAPIKeyStatus(m, u"No voice API key saved"_s);
             VoiceConfiguration voice = m.voiceConfig();
             voice.providerID = u"cloud"_s;
             voice.providerName = u"Cloud voice"_s;
             m.setVoiceConfig(voice);
         },
         83, u"Almost ready"_s, u"A few setup items still reduce reliability."_s},
        {"15 of 24",
         [](AppModel &m) {
             Probe::setProviderTestStatus(m, u"Provider not tested yet."_s);
             Probe::setPermissionStates(m, State::warning);
             Probe::setComputerControlStatus(m, u"Needs the accessibility bus on."_s);
             Probe::setSafetyMode(m, SafetyMode::chatOnly);
             Probe::setLaunchAtLogin(m, false);
             m.setHasCompletedOnboarding(false);
         },
         63, u"Needs setup"_s, u"Finish the action-needed items before relying on Tavro."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ModelHarness h;
        AppModel &m = startAllReady(h);
        c.change(m);
        const LaunchReadinessSummary summary = m.launchReadiness();
        EXPECT_EQ(summary.items.size(), 12);
        EXPECT_EQ(summary.score, c.score);
        EXPECT_EQ(summary.title, c.title);
        EXPECT_EQ(summary.detail, c.detail);
    }
}

TEST(Readiness, LaunchItemsInTheirOrderWithTheirTexts)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const QList<LaunchReadinessItem> items = m.launchReadiness().items;
    QStringList ids;
    for (const LaunchReadinessItem &i : items)
        ids.append(i.id);
    EXPECT_EQ(ids, (QStringList{u"provider"_s, u"model"_s, u"voice"_s, u"mic"_s, u"speech"_s, u"screen"_s,
                                u"accessibility"_s, u"safety"_s, u"history"_s, u"shortcuts"_s, u"login"_s,
                                u"onboarding"_s}));
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0], (LaunchReadinessItem{u"provider"_s, u"AI provider connected"_s,
                                             u"Save and test an AI provider in Settings."_s, State::actionNeeded,
                                             LaunchReadinessItem::Category::ai}));
    EXPECT_EQ(items[2].detail, u"Using system voice."_s);
    EXPECT_EQ(items[2].state, State::ready);
    EXPECT_EQ(items[3].detail, m.microphonePermissionDetail());
    EXPECT_EQ(items[6].detail, m.computerControlStatus());
    EXPECT_EQ(items[7].detail, toText(m.safetyMode()));
    EXPECT_EQ(items[8], (LaunchReadinessItem{u"history"_s, u"Task history"_s, u"Local audit trail is enabled."_s,
                                             State::ready, LaunchReadinessItem::Category::safety}));
    EXPECT_EQ(items[9].detail, m.shortcutStatus());
    EXPECT_EQ(items[11], (LaunchReadinessItem{u"onboarding"_s, u"First-run checklist"_s,
                                              u"Still visible until setup is reviewed."_s, State::warning,
                                              LaunchReadinessItem::Category::product}));
}

TEST(Readiness, SetupChecklistFollowsTheKeyAndTestStatuses)
{
    test::ModelHarness h;
    AppModel &m = h.start({.providerKey = u"sk-0123456789"_s});
    ASSERT_EQ(m.apiKeyStatus(), kKeySaved);
    QList<ReadinessItem> rows = m.readinessItems();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], (ReadinessItem{u"provider"_s, u"Provider"_s, m.providerConfig().providerName, State::ready}));
    EXPECT_EQ(rows[2], (ReadinessItem{u"connection"_s, u"Connection"_s, u"Not tested"_s, State::warning}));
    EXPECT_EQ(rows[3], (ReadinessItem{u"voice"_s, u"Voice"_s, u"System voice"_s, State::ready}));
    EXPECT_EQ(rows[4], (ReadinessItem{u"computer"_s, u"Computer"_s, u"Needs permission"_s, State::warning}));
    EXPECT_TRUE(m.setupNeedsAttention()) << "an untested provider";

    Probe::setProviderTestStatus(m, u"Connected to Local."_s);
    EXPECT_FALSE(m.setupNeedsAttention());
    EXPECT_EQ(m.readinessItems()[2].detail, u"Tested"_s);

    VoiceConfiguration voice = m.voiceConfig();
    voice.providerID = u"cloud"_s;
    voice.providerName = u"Cloud voice"_s;
    m.setVoiceConfig(voice);
    for (const auto &[status, state] : {std::pair{u"Voice API key saved in keyring"_s, State::ready},
                                        std::pair{u"No voice API key saved"_s, State::warning}}) {
        Probe::setVoiceAPIKeyStatus(m, status);
        EXPECT_EQ(m.readinessItems()[3], (ReadinessItem{u"voice"_s, u"Voice"_s, u"Cloud voice"_s, state}));
        EXPECT_EQ(m.launchReadiness().items[2].state, state);
    }

    Probe::setApiKeyStatus(m, u"No API key saved"_s);
    EXPECT_EQ(m.readinessItems()[0], (ReadinessItem{u"provider"_s, u"Provider"_s, u"Add an API key"_s,
                                                    State::actionNeeded}));
    EXPECT_TRUE(m.setupNeedsAttention());
}

TEST(Readiness, ChatSummaryListsActionItemsFirstThenAtMostThreeWarnings)
{
    test::ModelHarness h;
    AppModel &m = startAllReady(h);
    EXPECT_EQ(m.launchReadinessChatSummary(),
              u"Tavro launch readiness: 100%.\n\nStatus: Launch-ready foundation\nDetail: Tavro is ready for serious "
              "local testing.\nReady checks: 12/12\n\nNext attention items:\n"
              "Everything in the current readiness checklist is green."_s);

    // One action item and five warnings.
    Probe::setProviderTestStatus(m, u"Provider not tested yet."_s);
    Probe::setPermissionStates(m, State::warning);
    Probe::setLaunchAtLogin(m, false);
    m.setHasCompletedOnboarding(false);
    const LaunchReadinessSummary summary = m.launchReadiness();
    EXPECT_EQ(m.launchReadinessChatSummary(),
              u"Tavro launch readiness: "_s + QString::number(summary.score) + u"%.\n\nStatus: "_s + summary.title +
                  u"\nDetail: "_s + summary.detail + u"\nReady checks: 6/12\n\nNext attention items:\n"
                  "- AI provider connected: Save and test an AI provider in Settings.\n"
                  "- Microphone: "_s + m.microphonePermissionDetail() + u"\n- Speech recognizer: "_s +
                  m.speechPermissionDetail() + u"\n- Screen capture: "_s + m.screenRecordingPermissionDetail());

    // Five action items and two warnings: only action items fit.
    Probe::setPermissionStates(m, State::actionNeeded);
    ProviderConfiguration config = m.providerConfig();
    config.modelName.clear();
    m.setProviderConfig(config);
    const QString text = m.launchReadinessChatSummary();
    const QString items = text.mid(text.indexOf(u"Next attention items:\n"_s));
    EXPECT_EQ(items.count(u"\n- "_s), 4);
    EXPECT_TRUE(items.contains(u"- Model selected: Choose a model returned by the provider."_s));
    EXPECT_FALSE(items.contains(u"Start at login"_s));
}

TEST(Redaction, KeysBearerTokensAndLongRunsBecomeTheMarker)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {u"api_key=abcdefghijkl1234"_s, u"[redacted]"_s},
        {u"API-KEY: abc.def-ghi_jkl"_s, u"[redacted]"_s},
        {u"Authorization: Bearer abcdefghijklmnop"_s, u"Authorization: [redacted]"_s},
        {u"token = short"_s, u"token = short"_s},
        {u"bearer    0123456789abcdef tail"_s, u"[redacted] tail"_s},
        {u"jwt aaaaaaaaaaaaaaaaaaaaaaaa.bbbbbbbbbbbb.cccccccccccc end"_s, u"jwt [redacted] end"_s},
        {QString(48, u'x') + u" next"_s, u"[redacted] next"_s},
        {QString(47, u'x'), QString(47, u'x')},
        {u"Ready. Microphone access is enabled."_s, u"Ready. Microphone access is enabled."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(AppModel::redacted(c.in), c.out);
    }
}

// The report's rules as regular expressions: what the one-pass redaction must give, on
// texts short enough that the expressions' backtracking costs nothing.
QString redactedByExpressions(QString text)
{
    static const QRegularExpression keyValue(
        u"(?i)(api[_ -]?key|authorization|bearer|token|secret)\\s*[:=]\\s*[A-Za-z0-9_\\-\\.]{12,}"_s);
    static const QRegularExpression bearer(u"(?i)bearer\\s+[A-Za-z0-9_\\-\\.]{12,}"_s);
    static const QRegularExpression tokenLike(
        u"[A-Za-z0-9_\\-]{24,}\\.[A-Za-z0-9_\\-]{12,}\\.[A-Za-z0-9_\\-]{12,}"_s);
    static const QRegularExpression longRun(u"[A-Za-z0-9_\\-]{48,}"_s);
    for (const QRegularExpression *pattern : {&keyValue, &bearer, &tokenLike, &longRun})
        text.replace(*pattern, u"[redacted]"_s);
    return text;
}

TEST(Redaction, OnePassGivesWhatTheExpressionsGive)
{
    // Pieces that start, end and break the patterns, with letters whose other case is
    // not ASCII.
    const QStringList pieces{u"api"_s, u"API"_s, u"_"_s, u"-"_s, u" "_s, u"key"_s, u"\u212Aey"_s, u"token"_s,
                             u"Bearer"_s, u"bearer"_s, u"\u017Fecret"_s, u"secret"_s, u"authorization"_s, u":"_s,
                             u"="_s, u"."_s, u"\t"_s, u"\n"_s, u"\u00A0"_s, u"abcdefghijkl"_s, u"0123456789ab"_s,
                             u"x"_s, u"\u212A"_s, u"\u017F"_s, u"\u0130"_s, u"[redacted]"_s, QString(24, u'z'),
                             QString(30, u'Q'), u"\U0001F600"_s, u"\u00E9"_s};
    test::SeededRandom random(20261217);
    for (int i = 0; i < 4000; ++i) {
        QString text;
        const quint32 count = 1 + random.below(14);
        for (quint32 k = 0; k < count; ++k)
            text += pieces[random.below(quint32(pieces.size()))];
        ASSERT_EQ(AppModel::redacted(text), redactedByExpressions(text)) << text.toStdString();
    }
}

TEST(Diagnostics, TheReportHoldsNoPlantedSecret)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const QString key = u"sk-live-4f9a8b7c6d5e4f3a2b1c"_s;
    const QString bearer = u"tok_9f8e7d6c5b4a3f2e1d0c"_s;
    const QString longToken = u"ghp_"_s + QString(52, u'Z');
    ProviderConfiguration config = m.providerConfig();
    config.baseURL = u"https://api.example.test/v1?api_key="_s + key;
    m.setProviderConfig(config);
    m.appendLog(u"Request sent with Authorization: Bearer "_s + bearer);
    m.appendLog(u"Copied "_s + longToken);

    const QString report = Probe::diagnosticsMarkdown(m);
    for (const QString &secret : {key, bearer, longToken})
        EXPECT_FALSE(report.contains(secret)) << secret.toStdString();
    EXPECT_TRUE(report.contains(u"Authorization: [redacted]"_s));
    static const QRegularExpression longRun(u"[A-Za-z0-9_\\-]{48,}"_s);
    EXPECT_FALSE(longRun.match(report).hasMatch());
}

// Saved keys are replaced wherever they stand in the report, also where no rule of
// their shape finds them: a key the user pasted into the chat reaches the log.
TEST(Diagnostics, TheExportedReportHoldsNoSavedKey)
{
    test::ModelHarness h;
    const QString key = u"plainkey77"_s;
    const QString voiceKey = u"vk short 9"_s;
    AppModel &m = h.start({.providerKey = key, .voiceKey = voiceKey, .safetyMode = u"Chat only"_s});
    m.submitUserText(u"my key is "_s + key + u" and the voice one "_s + voiceKey, {});
    ASSERT_TRUE(std::ranges::any_of(m.logs(), [&](const LocalLogEntry &e) { return e.message.contains(key); }));

    const auto path = test::await(m.exportDiagnosticsReport());
    ASSERT_TRUE(path);
    const QString report = readAll(*path);
    EXPECT_TRUE(report.contains(u"my key is [redacted] and the voice one [redacted]"_s));
    EXPECT_FALSE(report.contains(key));
    EXPECT_FALSE(report.contains(voiceKey));
}

// Words to fill a long line with, which no redaction rule takes for a secret.
QString words(qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += u"lorem ipsum dolor "_s;
    return text.first(size);
}

// The report line of the one log line the store held when the model started: its message
// from `start` on.
QString reportedLine(test::ModelHarness &h, const QString &message, const QString &start,
                     const std::optional<QString> &key = std::nullopt)
{
    h.logStore.save({LocalLogEntry::make(message, h.clock.now())});
    AppModel &m = h.start({.providerKey = key});
    const auto path = test::await(m.exportDiagnosticsReport());
    if (!path)
        return {};
    const QString last = readAll(*path).split(u'\n').last();
    return last.mid(last.indexOf(start));
}

// A report line holds at most 4,000 characters of its message, also of a line logged
// before lines were capped.
TEST(Diagnostics, ALongLineIsCut)
{
    test::ModelHarness h;
    const QString message = u"Start "_s + words(12'000) + u" end of a very long line"_s;
    // The 3,999th character lies in a "dolor": the cut goes back to where the word starts.
    ASSERT_EQ(message.mid(3996, 6), u"dolor "_s);
    EXPECT_EQ(reportedLine(h, message, u"Start "_s), message.first(3996) + u"\u2026"_s);
}

// A saved key that stands across the cut is replaced before the line is cut, so no start
// of it is left; also where the line was cut before the report, when it was logged.
TEST(Diagnostics, ASavedKeyAcrossTheCutLeavesNoPartOfItself)
{
    const QString key = u"plainkey-straddling-77"_s;
    {
        SCOPED_TRACE("cut in the report");
        test::ModelHarness h;
        const QString message = u"Start "_s + words(3990) + key + words(100);
        const QString line = reportedLine(h, message, u"Start "_s, key);
        // The marker would stand across the cut: it goes whole.
        EXPECT_EQ(line, u"Start "_s + words(3990) + u"\u2026"_s);
    }
    {
        SCOPED_TRACE("cut when logged");
        test::ModelHarness h;
        AppModel &m = h.start({.providerKey = key,
                               .providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                                       h.server.baseAddress(u"/v1/"_s)},
                               .safetyMode = u"Chat only"_s});
        h.server.enqueue(test::LocalHttpServer::chunked(
            200, {R"(data: {"choices":[{"delta":{"content":"Noted."}}]})" "\n\n", "data: [DONE]\n\n"}, 1,
            {{"Content-Type", "text/event-stream"}}));
        // "User: " and the request fill the log line's 4,000 characters up to the key's tenth.
        const QString request = u"Start "_s + words(3999 - 6 - 6 - 9) + key + words(50);
        m.submitUserText(request, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.status() == AppStatus::completed; }, 10000));
        const auto path = test::await(m.exportDiagnosticsReport());
        ASSERT_TRUE(path);
        const QString report = readAll(*path);
        // The log keeps the line up to where the key starts.
        const QString cut = u"User: Start "_s + words(3999 - 6 - 6 - 9) + u"\u2026"_s;
        EXPECT_TRUE(std::ranges::any_of(m.logs(), [&](const LocalLogEntry &e) { return e.message == cut; }));
        EXPECT_FALSE(report.contains(key.first(4)));
        EXPECT_TRUE(report.contains(cut));
        EXPECT_FALSE(report.contains(u"[redacte\u2026"_s));
    }
}

// A token that stood across a log line's cut was cut before the report redacted it, and
// what was left of it was too short for the rule that finds it: up to 11 characters of a
// bearer token reached the report.
TEST(Diagnostics, NoPartOfATokenAcrossALogLineCutReachesTheReport)
{
    const struct {
        const char *name;
        QString before; // what stands before the token
        QString token;
    } cases[] = {
        {"a bearer token", u"Authorization: Bearer "_s, u"abcdefghijklmnopqrstuvwxyz0123"_s},
        {"a key value", u"api_key="_s, u"sk-live-0123456789abcdefghij"_s},
        {"a token of three parts", u"id "_s, u"eyJhbGciOiJIUzI1NiIsInR5cCI6.eyJzdWIiOiIxMjM0NTY3.SflKxwRJSMeKKF2QT4fw"_s},
        {"a long run", u"blob "_s, QString(60, u'Q')},
    };
    for (const auto &c : cases) {
        for (const qsizetype kept : {1, 5, 11}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(kept) + " characters before the cut");
            test::ModelHarness h;
            AppModel &m = h.start();
            // The line's first 3,999 characters end `kept` characters into the token.
            const QString head = u"User: "_s + words(3999 - 6 - c.before.size() - kept) + c.before;
            m.appendLog(head + c.token + u" and more after it"_s);
            EXPECT_EQ(m.logs().first().message, head + u"\u2026"_s) << "the token goes whole";
            const auto path = test::await(m.exportDiagnosticsReport());
            ASSERT_TRUE(path);
            const QString report = readAll(*path);
            EXPECT_FALSE(report.contains(c.before + c.token.first(kept)));
            EXPECT_FALSE(report.contains(u"[redacte\u2026"_s));
        }
    }
}

// The saved secrets of every kind, where the program keeps them: the chat and voice keys,
// a messaging connector's bot token (two runs around a ":") and its webhook address.
const QString kPlantedProviderKey = u"sk-proj-Zq8WvN3xKt5Ry2Lm9Pc4Hd7"_s;
const QString kPlantedVoiceKey = u"vk_Wm4Qz9Rt2Xn7Bp5Lc8"_s;
const QString kPlantedBotToken = u"110201543:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw"_s;
const QString kPlantedWebhook = u"https://hooks.example.test/services/T0Q1W2E3R/B4T5Y6U7I/Zx9Cv8Bn7Mm6Lk5Jh4Gf3"_s;

AppModel &startWithSavedSecrets(test::ModelHarness &h)
{
    AppModel &m = h.start({.providerKey = kPlantedProviderKey, .voiceKey = kPlantedVoiceKey});
    test::await(m.updateSocialConnector(m.socialConnectors().first(), kPlantedWebhook, u"@me"_s, kPlantedBotToken));
    EXPECT_TRUE(m.socialConnectors().first().botTokenSaved);
    return m;
}

// The first four-character piece of `secret` that `text` holds, or nothing.
std::optional<QString> pieceOf(const QString &secret, QStringView text)
{
    for (qsizetype i = 0; i + 4 <= secret.size(); ++i)
        if (text.contains(QStringView(secret).sliced(i, 4)))
            return secret.mid(i, 4);
    return std::nullopt;
}

// A saved secret that stands across a cut (of a stored copy, of a log line, of a report
// line), with the cut at every position from a little before it to a little after it:
// no piece of it reaches the report, and what stood before it is kept.
TEST(Diagnostics, NoPartOfASavedSecretAcrossAnyCutReachesTheReport)
{
    const qsizetype room = kStoredMessageLimit - text::storageCutMark(kStoredMessageLimit, kStoredMessageLimit).size();
    const struct Road {
        const char *name;
        qsizetype kept; // characters the cut keeps
        bool stored;    // a history summary cut when read back; else a log line
        bool logged;    // cut when logged; else stored whole and cut in the report
    } roads[] = {
        {"a stored copy", room, true, false},
        {"a log line", 3999, false, true},
        {"a report line", 3999, false, false},
    };
    for (const Road &road : roads) {
        for (const QString &secret : {kPlantedProviderKey, kPlantedVoiceKey, kPlantedBotToken, kPlantedWebhook}) {
            SCOPED_TRACE(std::string(road.name) + ", " + secret.first(6).toStdString());
            // `into` characters of the secret come before the cut.
            QList<qsizetype> positions;
            for (qsizetype into = -3; into <= secret.size() + 3; ++into)
                positions.append(into);
            // A report shows the 20 newest history entries and the 80 newest log lines, of
            // which starting the model and saving the connector write a few.
            const qsizetype perReport = road.stored ? 20 : 60;
            for (qsizetype first = 0; first < positions.size(); first += perReport) {
                const QList<qsizetype> batch = positions.mid(first, perReport);
                test::ModelHarness h;
                // A long run is redacted to one marker, so the report line still shows the
                // end of a stored copy; a log line has words before the secret.
                const auto line = [&](qsizetype into) {
                    const qsizetype before = road.kept - into;
                    const QString head = road.stored ? QString(before - 1, u'x') + u" "_s : words(before - 1) + u" "_s;
                    return head + secret + u" and more after it "_s + words(road.stored ? 21'000 : 200);
                };
                QList<LocalLogEntry> logs;
                QList<TaskHistoryEntry> history;
                for (const qsizetype into : batch) {
                    if (road.stored) {
                        TaskHistoryEntry e;
                        e.id = QUuid::createUuid();
                        e.createdAt = e.updatedAt = h.clock.now();
                        e.title = u"Planted"_s;
                        e.risk = u"Low"_s;
                        e.state = TaskHistoryEntry::State::completed;
                        e.summary = line(into);
                        history.append(e);
                    } else if (!road.logged) {
                        logs.append(LocalLogEntry::make(line(into), h.clock.now()));
                    }
                }
                h.taskHistoryStore.save(history);
                h.logStore.save(logs);
                AppModel &m = startWithSavedSecrets(h);
                if (road.logged) {
                    for (const qsizetype into : batch)
                        m.appendLog(line(into));
                }
                const auto path = test::await(m.exportDiagnosticsReport());
                ASSERT_TRUE(path);
                const QString marker = road.stored ? u"  Summary: [redacted]"_s : u"lorem ipsum"_s;
                qsizetype seen = 0;
                for (const QString &reported : readAll(*path).split(u'\n')) {
                    const qsizetype at = reported.indexOf(marker);
                    if (at < 0)
                        continue;
                    ++seen;
                    const QStringView shown = QStringView(reported).sliced(at + marker.size());
                    const auto piece = pieceOf(secret, shown);
                    EXPECT_FALSE(piece) << "\"" << piece.value_or(QString()).toStdString() << "\" in "
                                        << shown.right(160).toUtf8().toStdString();
                    EXPECT_FALSE(reported.contains(u"[redacte\u2026"_s));
                }
                EXPECT_EQ(seen, batch.size()) << "each cut line is in the report, not emptied";
            }
        }
    }
}

TEST(Diagnostics, TheReportLaysOutReadinessStateAndRecentActivity)
{
    test::ModelHarness h;
    AppModel &m = startAllReady(h);
    Probe::setLogs(m, {});
    QString report = Probe::diagnosticsMarkdown(m);
    QStringList lines = report.split(u'\n');
    ASSERT_GT(lines.size(), 40);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{u"# Tavro Agent Diagnostics"_s, QString()}));
    EXPECT_TRUE(lines[2].startsWith(u"Generated: "_s));
    EXPECT_EQ(lines.mid(3, 10),
              (QStringList{QString(),
                           u"This report is designed for debugging. API keys and token-like strings are redacted "
                           "before export."_s,
                           QString(), u"## Launch Readiness"_s, QString(), u"Score: 100%"_s,
                           u"Status: Launch-ready foundation"_s, u"Detail: Tavro is ready for serious local testing."_s,
                           QString(), u"- [x] AI: AI provider connected - "_s + m.providerConfig().providerName}));
    EXPECT_TRUE(lines.contains(u"- [x] Safety: Task history - Local audit trail is enabled."_s));
    EXPECT_TRUE(lines.contains(u"- Status: Ready"_s));
    EXPECT_TRUE(lines.contains(u"- Safety mode: Ask before actions"_s));
    EXPECT_TRUE(lines.contains(u"- Launch at login: "_s + m.launchAtLoginStatus()));
    EXPECT_TRUE(lines.contains(u"- Accessibility: Ready. The accessibility bus is on."_s));
    EXPECT_TRUE(lines.contains(u"No task history yet."_s));
    EXPECT_EQ(lines.last(), u"No logs yet."_s) << "no newline after the last line";

    m.setHasCompletedOnboarding(false);
    QList<TaskHistoryEntry> history;
    for (int i = 0; i < 25; ++i) {
        TaskHistoryEntry e = TaskHistoryEntry::planned(
            AgentTask::make(u"t"_s, u"Task %1"_s.arg(i), {}, action::OpenApp{u"Files"_s}), h.clock.now());
        e.summary = u"Summary %1"_s.arg(i);
        history.append(e);
    }
    Probe::setTaskHistory(m, history);
    QList<LocalLogEntry> logs;
    for (int i = 0; i < 90; ++i)
        logs.append(LocalLogEntry::make(u"Line %1"_s.arg(i), h.clock.now()));
    Probe::setLogs(m, logs);

    lines = Probe::diagnosticsMarkdown(m).split(u'\n');
    EXPECT_TRUE(lines.contains(u"- [ ] Product: First-run checklist - Still visible until setup is reviewed."_s));
    EXPECT_EQ(lines.count(), 55 - 2 + 40 + 80) << "20 history entries of two lines and 80 log lines";
    const auto entry = std::ranges::find_if(lines, [](const QString &l) { return l.endsWith(u" | Task 0"_s); });
    ASSERT_NE(entry, lines.end());
    EXPECT_TRUE(entry->startsWith(u"- "_s));
    EXPECT_TRUE(entry->contains(u" | Planned | "_s + history[0].risk + u" | "_s));
    EXPECT_EQ(*(entry + 1), u"  Summary: Summary 0"_s);
    EXPECT_FALSE(lines.contains(u"  Summary: Summary 20"_s));
    EXPECT_TRUE(lines.last().endsWith(u" Line 79"_s));
}

// Two exports within one second used to give one name, and the second replaced the first.
TEST(Diagnostics, ExportWritesTheReportRevealsItAndKeepsEachOfTheSameSecond)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const auto first = test::await(m.exportDiagnosticsReport());
    ASSERT_TRUE(first);
    const QString folder = QDir(h.folders.documents()).filePath(u"TavroAgent Diagnostics"_s);
    const QString stamp = h.clock.now().toTimeZone(QTimeZone::systemTimeZone()).toString(u"yyyy-MM-dd-HH-mm-ss"_s);
    const QString name = u"tavro-agent-diagnostics-"_s + stamp + u".md"_s;
    EXPECT_EQ(*first, QDir(folder).filePath(name));
    EXPECT_EQ(m.diagnosticsExportStatus(), u"Saved diagnostics report: "_s + name + u" in "_s + folder + u"."_s)
        << "the whole folder";
    EXPECT_EQ(m.logs().first().message, u"Diagnostics report exported."_s);
    EXPECT_EQ(h.workspace.revealedFiles, QStringList{*first});
    const QString content = readAll(*first);
    EXPECT_TRUE(content.startsWith(u"# Tavro Agent Diagnostics\n"_s));
    EXPECT_FALSE(content.contains(u"Diagnostics report exported."_s)) << "the report is made before the log line";
    // It holds the user's conversation: no one else may read it.
    EXPECT_EQ(test::fileMode(folder), 0700u);
    EXPECT_EQ(test::fileMode(*first), 0600u);

    // The same second again, twice.
    const auto second = test::await(m.exportDiagnosticsReport());
    const auto third = test::await(m.exportDiagnosticsReport());
    const QString secondName = u"tavro-agent-diagnostics-"_s + stamp + u"-2.md"_s;
    const QString thirdName = u"tavro-agent-diagnostics-"_s + stamp + u"-3.md"_s;
    EXPECT_EQ(second, QDir(folder).filePath(secondName));
    EXPECT_EQ(third, QDir(folder).filePath(thirdName));
    EXPECT_EQ(m.diagnosticsExportStatus(), u"Saved diagnostics report: "_s + thirdName + u" in "_s + folder + u"."_s);
    QStringList reports = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    reports.sort();
    QStringList expected{name, secondName, thirdName};
    expected.sort();
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(readAll(*first), content) << "the first report stays as it was";
    EXPECT_TRUE(readAll(*second).contains(u"Diagnostics report exported."_s));

    // A folder the desktop cannot show: the report is saved, and the status says so.
    h.workspace.openSucceeds = false;
    const auto fourth = test::await(m.exportDiagnosticsReport());
    ASSERT_TRUE(fourth);
    EXPECT_EQ(m.diagnosticsExportStatus(), u"Saved diagnostics report: "_s + QFileInfo(*fourth).fileName() + u" in "_s
                                               + folder + u". The folder could not be opened: Operation not supported."_s);
    EXPECT_EQ(m.diagnosticsFolderFailure(), u"Operation not supported"_s);
}

// The report is rendered, its folder made and its file put in place on a worker, not on
// the thread that runs the windows.
TEST(Diagnostics, TheReportIsWrittenOffTheWindowsThread)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const FileCalls watch("TavroAgent Diagnostics");
    ASSERT_TRUE(test::await(m.exportDiagnosticsReport()));
    const QList<FileCalls::Call> calls = watch.calls();
    EXPECT_TRUE(std::ranges::any_of(calls, [](const FileCalls::Call &c) { return c.name == "mkdir"; }));
    EXPECT_TRUE(std::ranges::any_of(calls, [](const FileCalls::Call &c) { return c.name == "rename"; }));
    for (const FileCalls::Call &call : calls)
        EXPECT_NE(call.thread, QThread::currentThreadId()) << call.name.toStdString();
}

// A small report used to be "saved" as an empty file when the disk was full.
TEST(Diagnostics, AReportThatDoesNotFitIsNotSavedAndSaysWhy)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    std::optional<QString> saved;
    {
        test::FileSizeLimit full(16);
        ASSERT_TRUE(full.isActive());
        saved = test::await(m.exportDiagnosticsReport());
    }
    EXPECT_FALSE(saved);
    const QString folder = QDir(h.folders.documents()).filePath(u"TavroAgent Diagnostics"_s);
    const QString report = QDir(folder).filePath(
        u"tavro-agent-diagnostics-"_s +
        h.clock.now().toTimeZone(QTimeZone::systemTimeZone()).toString(u"yyyy-MM-dd-HH-mm-ss"_s) + u".md"_s);
    EXPECT_EQ(m.diagnosticsExportStatus(), u"Could not export diagnostics: The file \u201C"_s + report +
                                               u"\u201D couldn\u2019t be saved. (File too large)"_s);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(h.workspace.revealedFiles.isEmpty());
}

// A folder that could not be made used to be reported without the system's reason.
TEST(Diagnostics, ExportFailsCleanlyWithoutAUsableFolder)
{
    const struct {
        const char *name;
        std::function<void(test::ModelHarness &)> spoil;
        QString reason;
    } cases[] = {
        {"no Documents folder", [](test::ModelHarness &h) { h.folders.documentsFolder.clear(); },
         u"There is no Documents folder."_s},
        {"a file in place of Documents",
         [](test::ModelHarness &h) {
             QDir(h.folders.documents()).removeRecursively();
             QFile f(h.folders.documents());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         u"The folder could not be created: "_s + qt_error_string(ENOTDIR)},
        {"a file in place of the folder",
         [](test::ModelHarness &h) {
             QDir().mkpath(h.folders.documents());
             QFile f(QDir(h.folders.documents()).filePath(u"TavroAgent Diagnostics"_s));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         u"A file is in the place of the folder."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ModelHarness h;
        AppModel &m = h.start();
        c.spoil(h);
        EXPECT_FALSE(test::await(m.exportDiagnosticsReport()));
        EXPECT_TRUE(m.diagnosticsExportStatus().startsWith(u"Could not export diagnostics: "_s))
            << m.diagnosticsExportStatus().toStdString();
        EXPECT_TRUE(m.diagnosticsExportStatus().endsWith(u" ("_s + c.reason + u")"_s))
            << m.diagnosticsExportStatus().toStdString();
        EXPECT_EQ(m.logs().first().message,
                  u"Diagnostics export failed: "_s + m.diagnosticsExportStatus().mid(30));
        EXPECT_TRUE(h.workspace.revealedFiles.isEmpty());
    }
}

TEST(Wipe, DeletesLogsHistoryMemoriesArchiveAndQueueWithOneUnloggedMessage)
{
    test::ModelHarness h;
    h.promptQueueStore.save({PromptQueueEntry::make(u"queued"_s, {}, h.clock.now())});
    h.sessionArchiveStore.save(
        {SessionArchiveEntry::make(ChatMessage::Role::user, u"said before"_s, {}, h.clock.now())});
    h.taskHistoryStore.save({TaskHistoryEntry::planned(
        AgentTask::make(u"t"_s, u"Task"_s, {}, action::OpenApp{u"Files"_s}), h.clock.now())});
    AppModel &m = h.start();
    m.remember(u"a fact"_s, UserMemoryEntry::Category::preferences);
    m.appendLog(u"a line"_s);
    Probe::setActiveTaskHistoryID(m, m.taskHistory().first().id);
    const qsizetype messages = m.messages().size();

    m.deleteMemoryAndLogs();
    test::finishWrites();

    EXPECT_TRUE(m.logs().isEmpty());
    EXPECT_TRUE(h.logStore.load().isEmpty());
    EXPECT_TRUE(m.taskHistory().isEmpty());
    EXPECT_TRUE(h.taskHistoryStore.load().isEmpty());
    EXPECT_FALSE(Probe::activeTaskHistoryID(m));
    EXPECT_TRUE(m.memories().isEmpty());
    EXPECT_TRUE(h.memoryStore.load().isEmpty());
    EXPECT_TRUE(m.sessionArchive().isEmpty());
    EXPECT_TRUE(h.sessionArchiveStore.load().isEmpty());
    EXPECT_TRUE(m.queuedPrompts().isEmpty());
    EXPECT_TRUE(h.promptQueueStore.load().isEmpty());
    ASSERT_EQ(m.messages().size(), messages + 1);
    EXPECT_EQ(m.messages().last().role, ChatMessage::Role::assistant);
    EXPECT_EQ(m.messages().last().content, u"Local logs, task history, and memory were deleted."_s);
}

TEST(Wipe, AStoreThatCannotBeRewrittenIsNamedAndKeepsItsList)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.appendLog(u"a line"_s);
    // A folder where the history file should be: it cannot be replaced.
    const QString historyFile = h.taskHistoryStore.url();
    QFile::remove(historyFile);
    ASSERT_TRUE(QDir().mkpath(historyFile));
    Probe::setTaskHistory(m, {TaskHistoryEntry::planned(
                                  AgentTask::make(u"t"_s, u"Task"_s, {}, action::OpenApp{u"Files"_s}), h.clock.now())});

    test::LogCapture log;
    const qsizetype before = m.messages().size();
    m.deleteMemoryAndLogs();
    test::finishWrites();
    EXPECT_TRUE(m.logs().isEmpty());
    EXPECT_EQ(m.taskHistory().size(), 1) << "the list stays as the file does";
    // The answer, then what the failed save said.
    ASSERT_EQ(m.messages().size(), before + 2);
    EXPECT_EQ(m.messages()[before].content,
              u"Local memory was deleted, but I could not clear the task history. Check that the Tavro Agent folder "
              "can be written, then try again."_s);
    EXPECT_TRUE(m.messages()[before + 1].content.startsWith(u"I could not save \u201C"_s + historyFile + u"\u201D: "_s));
    EXPECT_TRUE(log.hasWarning(u"tavro.readiness"_s, {u"Could not clear the task history"_s}));
}

TEST(Permissions, ARequestRefreshesAndLogsWhenAnswered)
{
    test::ModelHarness h;
    h.recognizer.microphone = SpeechRecognizer::Authorization::notDetermined;
    AppModel &m = h.start();
    EXPECT_EQ(m.microphonePermissionDetail(), u"Not requested yet. Click Request Mic."_s);
    m.requestMicrophonePermission();
    m.requestSpeechPermission();
    EXPECT_EQ(h.recognizer.prompts, (QStringList{u"microphone"_s, u"speech"_s}));

    h.recognizer.microphone = SpeechRecognizer::Authorization::authorized;
    h.recognizer.answerMicrophonePrompt(true);
    h.recognizer.answerSpeechPrompt(SpeechRecognizer::Authorization::denied);
    const auto logged = [&](const QString &line) {
        return std::ranges::any_of(m.logs(), [&](const LocalLogEntry &e) { return e.message == line; });
    };
    EXPECT_FALSE(logged(u"Microphone permission requested."_s)) << "the answer is taken on the main thread later";
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged(u"Speech recognizer checked."_s); }, 5000));
    EXPECT_TRUE(logged(u"Microphone permission requested."_s));
    EXPECT_EQ(m.microphonePermissionDetail(), u"Ready. Microphone access is enabled."_s);
    EXPECT_EQ(m.microphonePermissionState(), State::ready);
}

TEST(Permissions, AnAnswerAfterTheModelWentDoesNothing)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.requestMicrophonePermission();
    h.destroyModel();
    h.recognizer.answerMicrophonePrompt(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.hasModel());
}

} // namespace
