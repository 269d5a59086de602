/*
 * Checks what an AppModel holds after its start-up load: start values, the order of change
 * signals, fallbacks for bad stored data, key statuses, permission states and the routine monitor.
 * A test plants its stored data in a fresh harness first, because the load reads it, and then
 * takes one of two ways in. Tests that need only the result call start() and read the model; tests
 * that watch or interrupt the load call build() and then load() themselves. The keyring tests hold
 * back the fake keyring's answers and move the harness clock by hand, so time limits pass without
 * real waiting. A running routine monitor serves in several tests as the sign that the load
 * reached its end.
 */
#include "core/RecordStorage.h"
#include "core/StoredJson.h"
#include "services/ProviderCatalog.h"
#include "services/SafetyModeStore.h"
#include "services/VoiceProviderCatalog.h"

#include "support/Coro.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/StoredLists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Field = AppModel::Field;
using State = ReadinessItem::State;
using Given = test::ModelHarness::Given;

// A voice other than the system one. The voice key status depends on the keyring only with such a
// voice: with the default configuration it reads "Using system voice" and the key is not read, so
// tests of the voice key pass this one.
const VoiceConfiguration cloudVoice{u"openai"_s, u"OpenAI Voice"_s, u"gpt-4o-mini-tts"_s, u"alloy"_s,
                                    u"https://api.openai.com/v1"_s};

// Puts raw bytes where a store keeps its file, going round the store's own writer so that broken
// content can be planted. The function returns void because the ASSERT macros need that. A failed
// ASSERT leaves only this helper: the test is marked as failed, but the caller goes on.
void writeFile(const QString &path, const QByteArray &data)
{
    // QFile::open creates a missing file but not a missing folder, so the parent folders have to
    // exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Reduces routines to their titles, in order. A comparison then shows which routines are there and
// leaves out fields such as nextRunAt, which the load works out anew.
QStringList titles(const QList<AgentRoutine> &routines)
{
    QStringList result;
    for (const AgentRoutine &r : routines)
        result.append(r.title);
    return result;
}

// Nothing is planted here, so each value is what the model falls back on when its stores are
// empty. The texts are compared word for word, so a changed wording in the model has to be changed
// here too.
TEST(StartUp, FirstLaunchGivesTheStartValues)
{
    test::ModelHarness h;
    const AppModel &m = h.start();

    // ASSERT rather than EXPECT, because the next lines index the first message and must not run
    // on an empty list.
    ASSERT_EQ(m.messages().size(), 1);
    EXPECT_EQ(m.messages()[0].role, ChatMessage::Role::assistant);
    EXPECT_EQ(m.messages()[0].content, u"Hi, I am Tavro Agent. Ask me to open an app, open a website, draft "
                                       "something, or explain what I can do."_s);
    EXPECT_TRUE(m.messages()[0].attachments.isEmpty());
    EXPECT_EQ(m.status(), AppStatus::idle);

    EXPECT_EQ(m.providerConfig(), ProviderConfiguration::defaultConfiguration());
    EXPECT_EQ(m.providers(), ProviderCatalog::providers());
    EXPECT_EQ(m.voiceConfig(), VoiceConfiguration::defaultConfiguration());
    EXPECT_EQ(m.voiceProviders(), VoiceProviderCatalog::providers());
    EXPECT_TRUE(m.availableModels().contains(m.providerConfig().modelName));
    // Normalizing a list that is already normalized changes nothing, so equality shows that the
    // model normalized the list before offering it.
    EXPECT_EQ(m.availableModels(), AppModel::normalizedModels(m.availableModels())) << "shown lists are normalized";
    EXPECT_EQ(m.availableVoiceIDs().first(), u"system-default"_s);
    EXPECT_EQ(m.modelRefreshStatus(), u"Choose a provider, then refresh models."_s);
    EXPECT_EQ(m.providerTestStatus(), u"Provider not tested yet."_s);
    EXPECT_EQ(m.voiceTestStatus(), u"Voice not tested yet."_s);
    EXPECT_EQ(m.apiKeyStatus(), u"No API key saved"_s);
    EXPECT_EQ(m.voiceAPIKeyStatus(), u"Using system voice"_s);
    EXPECT_FALSE(m.isRefreshingModels());
    EXPECT_FALSE(m.isTestingProvider());

    EXPECT_TRUE(m.typedMessage().isEmpty());
    EXPECT_TRUE(m.pendingAttachments().isEmpty());
    EXPECT_FALSE(m.isListening());
    EXPECT_FALSE(m.isSpeaking());
    EXPECT_FALSE(m.isConversationMode());
    EXPECT_EQ(m.voiceTurnState(), VoiceTurnState::idle);
    EXPECT_EQ(m.voiceTurnSettings(), VoiceTurnSettings{});
    EXPECT_EQ(m.voiceHint(), u"Tap the waveform for live conversation."_s);
    EXPECT_TRUE(m.voiceSessionTurns().isEmpty());
    EXPECT_FALSE(m.isTaskPaused());
    EXPECT_FALSE(m.isTaskStopped());
    EXPECT_FALSE(m.pendingConfirmation());

    EXPECT_TRUE(m.logs().isEmpty());
    EXPECT_TRUE(m.taskHistory().isEmpty());
    EXPECT_TRUE(m.memories().isEmpty());
    EXPECT_TRUE(m.memoryDraft().isEmpty());
    EXPECT_EQ(m.memoryCategoryDraft(), UserMemoryEntry::Category::preferences);
    EXPECT_EQ(m.safetyMode(), SafetyMode::autopilotSafe);
    EXPECT_EQ(m.skillCards().size(), 15);
    EXPECT_FALSE(m.aiCursorVisible());
    EXPECT_EQ(m.aiCursorPosition(), QPointF(0, 0));
    EXPECT_FALSE(m.currentActivity());
    EXPECT_EQ(m.permissionMessage(), u"Tavro Agent can open apps and websites now. UI reading and controlled "
                                     "clicking need the accessibility bus on (the desktop's accessibility "
                                     "settings)."_s);
    // Before the load this status reads "Computer control not checked yet.", so this text also
    // shows that the accessibility state was really looked up.
    EXPECT_EQ(m.computerControlStatus(),
              u"Needs the accessibility bus on for browser inspection, clicking, typing, and keyboard control."_s);
    EXPECT_EQ(m.activeApplicationName(), u"Unknown app"_s);
    EXPECT_TRUE(m.visibleElements().isEmpty());
    EXPECT_FALSE(m.activeTaskTitle());
    EXPECT_TRUE(m.taskRunSteps().isEmpty());
    EXPECT_FALSE(m.latestPlan());
    EXPECT_TRUE(m.browserCandidates().isEmpty());
    EXPECT_TRUE(m.recentNotes().isEmpty());
    EXPECT_FALSE(m.hasCompletedOnboarding());

    // The expected routines are built with the harness clock, the time the model sees, and not
    // with the time of the machine.
    EXPECT_EQ(titles(m.routines()), titles(RoutineStore::defaultRoutines(h.clock.now())));
    EXPECT_EQ(m.routineStatus(), u"Routines are local and require confirmation before running."_s);
    EXPECT_EQ(m.subagentProfiles().size(), 30);
    EXPECT_TRUE(m.subagentRuns().isEmpty());
    // With nothing stored, the store's own load() supplies the expected list, so the connectors
    // are not spelled out a second time here.
    EXPECT_EQ(m.mcpConnectors(), h.mcpConnectorStore.load());
    EXPECT_TRUE(m.mcpStatusText().startsWith(u"MCP connector foundation is installed."_s));
    EXPECT_EQ(m.agentTools().size(), 10);
    EXPECT_EQ(m.tavroSkills(), TavroSkill::builtIns());
    EXPECT_TRUE(m.skillMatches().isEmpty());
    EXPECT_TRUE(m.queuedPrompts().isEmpty());
    EXPECT_TRUE(m.sessionArchive().isEmpty());
    EXPECT_TRUE(m.sessionSearchQuery().isEmpty());
    EXPECT_TRUE(m.sessionSearchResults().isEmpty());
    EXPECT_EQ(m.voiceDiagnostics().size(), 6);
    EXPECT_EQ(m.socialConnectors().size(), 5);
    EXPECT_TRUE(m.socialStatusText().startsWith(u"No social connector is enabled."_s));
    // The report is optional and the next line dereferences it, so the test has to stop here if
    // there is none.
    ASSERT_TRUE(m.computerUseReport());
    EXPECT_FALSE(m.computerUseReport()->accessibilityTrusted);
    EXPECT_EQ(m.shortcutStatus(), u"Shortcuts ready: Ctrl+Alt+Space to talk, Ctrl+Alt+M for minibar."_s);
    EXPECT_FALSE(m.launchAtLoginEnabled());
    EXPECT_EQ(m.launchAtLoginStatus(), u"Tavro Agent is not set to open at login."_s);
    EXPECT_EQ(m.microphonePermissionDetail(), u"Ready. Microphone access is enabled."_s);
    EXPECT_EQ(m.microphonePermissionState(), State::ready);
    EXPECT_EQ(m.speechPermissionDetail(), u"Ready. The speech recognizer's model files are installed."_s);
    EXPECT_EQ(m.speechPermissionState(), State::ready);
    EXPECT_EQ(m.screenRecordingPermissionDetail(), u"Ready. This X11 session allows screen capture."_s);
    EXPECT_EQ(m.screenRecordingPermissionState(), State::ready);
    EXPECT_EQ(m.diagnosticsExportStatus(), u"Diagnostics report not exported yet."_s);

    EXPECT_TRUE(test::ModelProbe::routineMonitorRuns(m));
    // Each entry records whether a trust check was allowed to prompt. first() needs a list that is
    // not empty, so this line also relies on the load having asked at least once.
    EXPECT_EQ(h.accessibility.trustPrompts.first(), false) << "no permission prompt at start";
    // A first launch reads and writes nothing of its own.
    EXPECT_TRUE(h.defaults.keys().isEmpty()) << h.defaults.keys().join(u", "_s).toStdString();
    EXPECT_EQ(h.secrets.itemCount(), 0);
    EXPECT_FALSE(QFile::exists(h.logStore.url()));
}

// The first time each field changes during the load follows the fixed order of the
// start-up: settings, keys, records, derived lists, connectors, then permission states.
TEST(StartUp, LoadsInItsFixedOrder)
{
    // The model comes from build(), which leaves the load to the test: the listener has to be
    // connected before load() runs, or the first changes would be missed.
    test::ModelHarness h;
    AppModel &m = h.build();
    // Holds each field once, at the place of its first change: the signals A, B, A leave A, B. A
    // field that is set again later in the load therefore does not disturb the expected order.
    QList<Field> order;
    QObject::connect(&m, &AppModel::changed, [&](Field f) {
        if (!order.contains(f))
            order.append(f);
    });
    test::await(m.load());

    // The stored state first, at once; then what the keyring answers (at once here), the
    // speech engine's voices and the desktop's states.
    const QList<Field> expected{
        Field::providerConfig,
        Field::voiceConfig,
        // The kept test of the configuration just loaded.
        Field::providerTestStatus,
        Field::voiceTurnSettings,
        Field::voiceAPIKeyStatus,
        Field::logs,
        Field::taskHistory,
        Field::memories,
        Field::safetyMode,
        Field::hasCompletedOnboarding,
        Field::availableModels,
        Field::availableVoiceModels,
        Field::routines,
        Field::mcpConnectors,
        Field::mcpStatusText,
        Field::tavroSkills,
        Field::queuedPrompts,
        Field::sessionArchive,
        Field::socialConnectors,
        Field::socialStatusText,
        Field::apiKeyStatus,
        Field::agentTools,
        Field::voiceDiagnostics,
        Field::availableVoiceIDs,
        Field::activeApplicationName,
        Field::computerControlStatus,
        Field::computerUseReport,
        Field::launchAtLoginEnabled,
        Field::launchAtLoginStatus,
        Field::microphonePermissionDetail,
        Field::microphonePermissionState,
        Field::speechPermissionDetail,
        Field::speechPermissionState,
        Field::screenRecordingPermissionDetail,
        Field::screenRecordingPermissionState,
    };
    // Compares the whole list, so a field that is missing or newly announced fails the test just
    // as a swapped pair does. A new step in the load needs its entry at the right place above.
    EXPECT_EQ(order, expected);
}

// Both settings accept only an exact stored value and otherwise take a fixed fallback:
// autopilotSafe for the safety mode, and not completed for the onboarding flag.
TEST(StartUp, SafetyModeAndOnboardingFlagFallBack)
{
    // An empty stored value means that nothing is written to the defaults, which is a different
    // case from writing a value of the wrong kind.
    struct Case {
        std::optional<DefaultsValue> stored;
        SafetyMode expected;
    };
    // The first four rows are the exact names. The rest must fall back: "draft only" differs from
    // a real name just by its small d, "Paranoid" is no mode, true is not text, and the last row
    // stores nothing.
    const QList<Case> cases{
        {u"Chat only"_s, SafetyMode::chatOnly},
        {u"Draft only"_s, SafetyMode::draftOnly},
        {u"Ask before actions"_s, SafetyMode::askBeforeActions},
        {u"Autopilot for safe actions"_s, SafetyMode::autopilotSafe},
        {u"draft only"_s, SafetyMode::autopilotSafe},
        {u"Paranoid"_s, SafetyMode::autopilotSafe},
        {true, SafetyMode::autopilotSafe},
        {std::nullopt, SafetyMode::autopilotSafe},
    };
    for (const Case &c : cases) {
        // A harness for each case, so a value stored by one row cannot answer for the next, above
        // all for the row that stores nothing.
        test::ModelHarness h;
        if (c.stored)
            h.defaults.setValue(safetyModeDefaultsKey, *c.stored);
        EXPECT_EQ(h.start().safetyMode(), c.expected) << (c.stored ? "stored" : "nothing stored");
    }

    // Only a stored boolean true counts as completed. The text "true" and the number 1.0 are not
    // converted, so both read as false.
    const QList<std::pair<DefaultsValue, bool>> flags{{true, true}, {false, false}, {u"true"_s, false}, {1.0, false}};
    for (const auto &[stored, expected] : flags) {
        test::ModelHarness h;
        h.defaults.setValue(u"tavro-agent-onboarding-complete"_s, stored);
        EXPECT_EQ(h.start().hasCompletedOnboarding(), expected);
    }
}

// The records are written through the harness's own stores, so this checks the round trip: what a
// store saves, the start-up load must read back into the model.
TEST(StartUp, StoredSettingsAndRecordsReadBack)
{
    test::ModelHarness h;
    const ProviderConfiguration custom{u"openai"_s, u"OpenAI"_s, u"my-fine-tune"_s, u"https://api.openai.com/v1"_s};
    const QDateTime now = h.clock.now();
    h.memoryStore.save({UserMemoryEntry::make(u"I prefer tea"_s, UserMemoryEntry::Category::preferences, now)});
    h.promptQueueStore.save({PromptQueueEntry::make(u"open files"_s, {}, now)});
    h.sessionArchiveStore.save({SessionArchiveEntry::make(ChatMessage::Role::user, u"hello"_s, {}, now)});
    h.logStore.save({LocalLogEntry::make(u"User: hello"_s, now)});
    h.taskHistoryStore.save({TaskHistoryEntry::planned(
        AgentTask::make(u"open files"_s, u"Open Files"_s, {}, action::OpenApp{u"Files"_s}), now)});

    const AppModel &m = h.start({.providerConfig = custom, .voiceConfig = cloudVoice, .onboardingCompleted = true});

    EXPECT_EQ(m.providerConfig(), custom);
    // The chosen model has to stay in the list even when the provider's catalog does not know it,
    // or the stored choice could not be shown among the models on offer.
    EXPECT_TRUE(m.availableModels().contains(u"my-fine-tune"_s)) << "kept although the catalog lacks it";
    // The custom name joins the catalog's fallback models and does not replace them.
    for (const QString &fallback : ProviderCatalog::provider(custom.providerID).fallbackModels)
        EXPECT_TRUE(m.availableModels().contains(fallback));
    EXPECT_EQ(m.voiceConfig(), cloudVoice);
    const VoiceProviderProfile &row = VoiceProviderCatalog::provider(cloudVoice.providerID);
    // The expected lists are built as the chosen entry followed by the catalog row and then
    // normalized, so a choice that is also in the row is treated alike on both sides.
    EXPECT_EQ(m.availableVoiceModels(), AppModel::normalizedModels(QStringList{cloudVoice.modelName} + row.models));
    EXPECT_EQ(m.availableVoiceIDs(), AppModel::normalizedModels(QStringList{cloudVoice.voiceID} + row.voices));
    EXPECT_TRUE(m.hasCompletedOnboarding());
    ASSERT_EQ(m.memories().size(), 1);
    EXPECT_EQ(m.memories()[0].text, u"I prefer tea"_s);
    ASSERT_EQ(m.queuedPrompts().size(), 1);
    ASSERT_EQ(m.sessionArchive().size(), 1);
    ASSERT_EQ(m.logs().size(), 1);
    EXPECT_EQ(m.logs()[0].message, u"User: hello"_s);
    ASSERT_EQ(m.taskHistory().size(), 1);
    // The history shows the task's title, "Open Files", and not the user's words, "open files";
    // the two differ only in their capitals.
    EXPECT_EQ(m.taskHistory()[0].title, u"Open Files"_s);
}

// Plants several kinds of damage at once: bytes that are not JSON, JSON that is cut short, a value
// of the wrong type, and sound JSON with wrong contents. Each store must fall back by itself
// without ending the load for the others.
TEST(StartUp, UnreadableStoresFallBackAndAreKeptAside)
{
    test::ModelHarness h;
    for (const QString &key :
         {h.memoryStore.defaultsKey(), h.promptQueueStore.defaultsKey(), h.sessionArchiveStore.defaultsKey(),
          h.routineStore.defaultsKey(), h.mcpConnectorStore.defaultsKey(), h.socialConnectorStore.defaultsKey()})
        h.defaults.setData(key, "{not json");
    // The next three lines give each settings store its own kind of damage: an array that never
    // closes, a number in place of JSON bytes, and a well-formed object whose silenceDelay is text
    // where a number belongs.
    h.defaults.setData(h.providerSettings.defaultsKey(), "[1,2");
    h.defaults.setValue(h.voiceSettings.defaultsKey(), 42.0);
    h.defaults.setData(VoiceTurnSettingsStore::defaultDefaultsKey(), "{\"silenceDelay\":\"slow\"}");
    // The log file parses as JSON but its record is no log entry, while the task history is not
    // JSON at all. Both count as unreadable.
    writeFile(h.logStore.url(), "[{\"id\": 3}]");
    writeFile(h.taskHistoryStore.url(), "garbage");

    const AppModel &m = h.start();

    EXPECT_EQ(m.providerConfig(), ProviderConfiguration::defaultConfiguration());
    EXPECT_EQ(m.voiceConfig(), VoiceConfiguration::defaultConfiguration());
    EXPECT_EQ(m.voiceTurnSettings(), VoiceTurnSettings{});
    EXPECT_TRUE(m.memories().isEmpty());
    EXPECT_TRUE(m.queuedPrompts().isEmpty());
    EXPECT_TRUE(m.sessionArchive().isEmpty());
    EXPECT_EQ(titles(m.routines()), titles(RoutineStore::defaultRoutines(h.clock.now())));
    // The store is asked again after the start, so both sides see what remains once the broken
    // value has been dealt with.
    EXPECT_EQ(m.mcpConnectors().size(), h.mcpConnectorStore.load().size());
    EXPECT_EQ(m.socialConnectors().size(), 5);
    EXPECT_TRUE(m.logs().isEmpty());
    EXPECT_TRUE(m.taskHistory().isEmpty());
    EXPECT_TRUE(test::ModelProbe::routineMonitorRuns(m)) << "start-up went to its end";

    // The broken bytes must survive unchanged and exactly once: a fallback that simply overwrote
    // them would lose the user's data, and a second copy would make the list longer than one.
    for (const QString &key : {h.memoryStore.defaultsKey(), h.promptQueueStore.defaultsKey(),
                               h.sessionArchiveStore.defaultsKey(), h.routineStore.defaultsKey()})
        EXPECT_EQ(test::keptAside(h.defaults, key), QList<DefaultsValue>{QByteArray("{not json")}) << key.toStdString();
    // Records kept in files follow the same rule, with one file set aside for each broken one.
    EXPECT_EQ(records::unreadableFiles(h.logStore.url()).size(), 1);
    EXPECT_EQ(records::unreadableFiles(h.taskHistoryStore.url()).size(), 1);
}

// The load normalizes the stored settings and writes them only if that changed something. The two
// blocks take one side each: settings that are already normal stay untouched byte for byte, and
// settings out of range are replaced.
TEST(StartUp, LiveTalkSettingsAreWrittenBackOnlyWhenNormalized)
{
    const QString key = VoiceTurnSettingsStore::defaultDefaultsKey();
    {
        // The defaults in another layout: a write would show as the compact form.
        test::ModelHarness h;
        const QByteArray stored = QJsonDocument(VoiceTurnSettings{}.toJson()).toJson(QJsonDocument::Indented);
        h.defaults.setData(key, stored);
        EXPECT_EQ(h.start().voiceTurnSettings(), VoiceTurnSettings{});
        EXPECT_EQ(h.defaults.data(key).value, stored) << "equal to the defaults: not written";
    }
    {
        test::ModelHarness h;
        // These values are chosen so that normalizing alters them. The expected result comes from
        // normalized() itself, so this checks that the load applies and stores it, not where the
        // limits lie.
        VoiceTurnSettings wild;
        wild.silenceDelay = 9;
        wild.minimumWordCount = 0;
        wild.macSpeechRate = 400;
        h.defaults.setData(key, json::toBytes(wild.toJson()));
        EXPECT_EQ(h.start().voiceTurnSettings(), wild.normalized());
        EXPECT_EQ(h.defaults.data(key).value, json::toBytes(wild.normalized().toJson())) << "written back at once";
    }
}

// The load works out nextRunAt from the current time and keeps the result in memory only. Both
// routines are stored with a date 30 days back, so a value that was merely read from the store
// would be noticed.
TEST(StartUp, RoutinesGetAFreshNextRunThatIsNotSaved)
{
    test::ModelHarness h;
    const QDateTime created = h.clock.now().addDays(-30);
    AgentRoutine off =
        AgentRoutine::make(u"Evening wrap"_s, u"Sum up"_s, AgentRoutine::Schedule::dailyEvening, created);
    off.nextRunAt = created;
    AgentRoutine manual = AgentRoutine::make(u"By hand"_s, u"Do it"_s, AgentRoutine::Schedule::manual, created);
    manual.isEnabled = true;
    // A manual routine has no schedule to compute from. It is enabled and given an old date on
    // purpose, so an empty result shows that the load cleared the date.
    manual.nextRunAt = created;
    h.routineStore.save({off, manual});
    // Taken before the start, for the comparison at the end: a save by the load would put the new
    // dates into these bytes.
    const QByteArray stored = h.defaults.data(h.routineStore.defaultsKey()).value;

    const AppModel &m = h.start();

    ASSERT_EQ(m.routines().size(), 2);
    EXPECT_EQ(m.routines()[0].nextRunAt,
              RoutineService::nextRunDate(AgentRoutine::Schedule::dailyEvening, h.clock.now()))
        << "a disabled routine gets one too";
    EXPECT_FALSE(m.routines()[1].nextRunAt) << "a manual routine gets none";
    EXPECT_EQ(h.defaults.data(h.routineStore.defaultsKey()).value, stored);
}

TEST(StartUp, KeyStatusesComeFromTheKeychain)
{
    using Keyring = test::FakeSecretStore::State;
    const QString noSecretService = u"No keyring is running: the session bus has no Secret Service. Install or "
                                    "start a keyring such as GNOME Keyring or KWallet, then try again."_s;
    const QString lockedKeyring = u"The keyring is locked. Unlock it, then try again."_s;
    // A key without a value is not put into the keyring. In the two failing rows both keys are
    // given, so the status has to come from the keyring's failure and not from a missing key.
    struct Case {
        const char *name;
        Keyring keyring;
        std::optional<QString> providerKey;
        std::optional<QString> voiceKey;
        QString apiKeyStatus;
        QString voiceKeyStatus;
    };
    const QList<Case> cases{
        {"both saved", Keyring::available, u"sk-chat"_s, u"sk-voice"_s, u"API key saved in keyring"_s,
         u"Voice API key saved in keyring"_s},
        {"none saved", Keyring::available, std::nullopt, std::nullopt, u"No API key saved"_s,
         u"No voice API key saved"_s},
        {"only the chat key", Keyring::available, u"sk-chat"_s, std::nullopt, u"API key saved in keyring"_s,
         u"No voice API key saved"_s},
        // A keyring that fails says what happened and what to do, not that no key is saved.
        {"no secret service", Keyring::noService, u"sk-chat"_s, u"sk-voice"_s, noSecretService, noSecretService},
        {"locked keyring", Keyring::locked, u"sk-chat"_s, u"sk-voice"_s, lockedKeyring, lockedKeyring},
    };
    for (const Case &c : cases) {
        // The rows share the same assertion lines, so the name is what tells which row failed.
        SCOPED_TRACE(c.name);
        test::ModelHarness h;
        // The voice has to be cloudVoice here: with the system voice the status would be the same
        // in each row, whatever the keyring does.
        const AppModel &m = h.start(
            {.providerKey = c.providerKey, .voiceKey = c.voiceKey, .voiceConfig = cloudVoice, .keyring = c.keyring});
        EXPECT_EQ(m.apiKeyStatus(), c.apiKeyStatus);
        EXPECT_EQ(m.voiceAPIKeyStatus(), c.voiceKeyStatus);
        EXPECT_TRUE(test::ModelProbe::routineMonitorRuns(m)) << "start-up went to its end";
        // Keys are only tested for; they reach no field, log or default.
        for (const QString &key : {u"sk-chat"_s, u"sk-voice"_s}) {
            for (const QString &k : h.defaults.keys())
                EXPECT_FALSE(h.defaults.data(k).value.contains(key.toUtf8())) << k.toStdString();
            for (const LocalLogEntry &line : m.logs())
                EXPECT_FALSE(line.message.contains(key));
        }
    }
}

// An unlock prompt left open holds up nothing: the stored state, the desktop's states and
// the routine monitor are there while the key statuses say the keyring is being asked, and
// after ten seconds that it has not answered; its late answer still comes through.
TEST(StartUp, ASilentKeyringHoldsUpNothing)
{
    test::ModelHarness h;
    // The keyring has to go silent before load() asks it, or the answers would already be in.
    h.secrets.holdAnswers();
    AppModel &m = h.build({.providerKey = u"sk-chat"_s, .voiceKey = u"sk-voice"_s, .voiceConfig = cloudVoice,
                           .safetyMode = u"Draft only"_s});
    // The task is kept and not awaited, because it cannot finish while the keyring is silent. The
    // model can so be examined in the middle of its load.
    QCoro::Task<void> load = m.load();
    QCoreApplication::processEvents();
    // Two keys are to be read but only one call waits: the second question does not reach the
    // keyring while the first is unanswered. Both statuses still say that the keyring is being
    // asked.
    EXPECT_EQ(h.secrets.waitingCalls(), 1);
    EXPECT_EQ(m.safetyMode(), SafetyMode::draftOnly);
    EXPECT_NE(m.computerControlStatus(), u"Computer control not checked yet."_s);
    EXPECT_TRUE(test::ModelProbe::routineMonitorRuns(m));
    EXPECT_EQ(m.apiKeyStatus(), u"Checking the keyring..."_s);
    EXPECT_EQ(m.voiceAPIKeyStatus(), u"Checking the keyring..."_s);

    EXPECT_EQ(m.readinessItems().at(0).detail, u"Checking the keyring..."_s);

    // Stops one millisecond short of the limit, at 9,999 ms of ten seconds, where the status must
    // not have changed yet. The single millisecond after it must change the text, which pins the
    // limit from both sides.
    h.clock.advance(AppModel::keyringAnswerTime - 1ms);
    EXPECT_EQ(m.apiKeyStatus(), u"Checking the keyring..."_s);
    h.clock.advance(1ms);
    const QString silent = u"The keyring has not answered. If it asks to be unlocked, unlock it; if it stays silent, "
                           "restart it or log out and back in, then try again."_s;
    EXPECT_EQ(m.apiKeyStatus(), silent);
    EXPECT_EQ(m.voiceAPIKeyStatus(), silent);
    EXPECT_EQ(m.readinessItems().at(0).detail, u"Keyring not answering"_s);

    // Unlocked at last.
    h.secrets.releaseAnswers();
    // Releasing comes first: awaiting the load while the answers are held would never end. The
    // task can only be moved, so it is handed over to await().
    test::await(std::move(load));
    EXPECT_EQ(m.apiKeyStatus(), u"API key saved in keyring"_s);
    EXPECT_EQ(m.voiceAPIKeyStatus(), u"Voice API key saved in keyring"_s);
}

// A Secret Service that owns its name and never answers: the statuses say it is not
// answering, and a question asked meanwhile waits no longer than the limit of a key read,
// whatever the keyring does with the calls before it.
TEST(StartUp, AQuestionWaitsForASilentKeyringNoLongerThanTheLimit)
{
    test::ModelHarness h;
    h.secrets.holdAnswers();
    // The provider points at the harness's server, so a request sent without the key would show up
    // in the server's list.
    AppModel &m = h.build({.providerKey = u"sk-chat"_s,
                           .providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                                   h.server.baseAddress(u"/v1"_s)},
                           .safetyMode = u"Chat only"_s});
    QCoro::Task<void> load = m.load();
    // Thirteen seconds is past the ten-second limit, so the start-up has already given up waiting
    // when the question is asked.
    h.clock.advance(13s);
    const QString silent = u"The keyring has not answered. If it asks to be unlocked, unlock it; if it stays silent, "
                           "restart it or log out and back in, then try again."_s;
    ASSERT_EQ(m.apiKeyStatus(), silent);

    m.submitUserText(u"What is a comet?"_s, {});
    // Lets the question get as far as its own wait for the key before the clock moves, so that the
    // full time is measured from there.
    QCoreApplication::processEvents();
    // The question gets a limit of its own, counted from when it was asked: at 13 s on the clock
    // it may wait until 23 s. It neither fails at once because the start-up failed, nor waits any
    // longer than that.
    h.clock.advance(AppModel::keyringAnswerTime - 1ms);
    EXPECT_NE(m.status(), AppStatus::failed);
    h.clock.advance(1ms);
    ASSERT_EQ(m.status(), AppStatus::failed);
    EXPECT_EQ(m.messages().last().content, u"I could not read the API key from the keyring. "_s + silent);
    // Without a readable key the question ends before anything is sent to the provider.
    EXPECT_TRUE(h.server.requests().isEmpty());
    EXPECT_EQ(h.secrets.waitingCalls(), 1) << "the keyring was asked once, at start-up";

    h.secrets.releaseAnswers();
    test::await(std::move(load));
    EXPECT_EQ(m.apiKeyStatus(), u"API key saved in keyring"_s);
}

// A locked keyring asks to be unlocked once at start-up: when that prompt is dismissed, the
// other key and the connectors' secrets do not ask again, and the setup card says what is
// true: the keyring needs unlocking, not a key. The user's own question asks again.
TEST(StartUp, ALockedKeyringAsksToBeUnlockedOnce)
{
    test::ModelHarness h;
    const QList<SocialConnectorProfile> connectors = h.socialConnectorStore.load();
    // Gives each connector a secret to look for. With the two keys and five connectors there are
    // seven reads that could each ask for the unlock, and the count below allows one.
    for (const SocialConnectorProfile &connector : connectors)
        h.secrets.plant(h.keychain.service(), SocialConnectorStore::secretAccount(connector.id), "token");
    AppModel &m = h.start({.providerKey = u"sk-chat"_s, .voiceKey = u"sk-voice"_s, .voiceConfig = cloudVoice,
                           .safetyMode = u"Chat only"_s, .keyring = test::FakeSecretStore::State::locked});
    EXPECT_EQ(h.secrets.prompts(), 1);
    const QString locked = u"The keyring is locked. Unlock it, then try again."_s;
    EXPECT_EQ(m.apiKeyStatus(), locked);
    EXPECT_EQ(m.voiceAPIKeyStatus(), locked);
    const ReadinessItem provider = m.readinessItems().at(0);
    EXPECT_EQ(provider.detail, u"Unlock the keyring"_s);
    EXPECT_EQ(provider.state, State::actionNeeded);
    EXPECT_TRUE(m.setupNeedsAttention());

    m.submitUserText(u"What is a comet?"_s, {});
    // The failure arrives through the event loop, so the test turns the loop until the status
    // changes. qWaitFor gives up after its own time limit, and the ASSERT then ends the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.status() == AppStatus::failed; }));
    EXPECT_EQ(h.secrets.prompts(), 2) << "the user's own question asks again";
    EXPECT_EQ(m.messages().last().content, u"I could not read the API key from the keyring. "_s + locked);
}

// A status the user set while the keyring kept silent is not replaced by its late answer.
TEST(StartUp, ALateKeyringAnswerKeepsWhatTheUserChose)
{
    test::ModelHarness h;
    h.secrets.holdAnswers();
    AppModel &m = h.build({.providerKey = u"sk-chat"_s});
    QCoro::Task<void> load = m.load();
    // Exactly the limit, so the status has already turned to the text for a silent keyring when
    // the user picks another provider.
    h.clock.advance(AppModel::keyringAnswerTime);
    // A provider of another address: the saved key is not its own.
    const ProviderProfile other = ProviderCatalog::provider(u"openrouter"_s);
    // Guards the test's own premise: if both providers had the same address, the saved key could
    // belong to either and the last check would prove nothing.
    ASSERT_NE(other.baseURL, m.providerConfig().baseURL);
    m.applyProviderSelection(other);
    EXPECT_EQ(m.apiKeyStatus(), u"Checking the keyring..."_s) << "the key's origin is the keyring's to tell";
    h.secrets.releaseAnswers();
    test::await(std::move(load));
    // The late answer does find a key, but one saved for the first provider's address. The status
    // speaks for the provider chosen now, so the key does not count.
    EXPECT_EQ(m.apiKeyStatus(), u"No API key saved"_s);
}

TEST(StartUp, UnreadableKeyCountsAsNone)
{
    test::ModelHarness h;
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so this secret exists but does not decode to
    // text. The length is passed so that exactly these three bytes are stored.
    h.secrets.plant(h.keychain.service(), h.voiceSettings.apiKeyAccount(), QByteArray("\xff\xfe\xfd", 3));
    EXPECT_EQ(h.start({.voiceConfig = cloudVoice}).voiceAPIKeyStatus(), u"No voice API key saved"_s);
}

// A voice key is saved and the keyring has no service, so a read of that key would put the
// keyring's error into the status. The recorded calls then confirm it directly; reads for other
// accounts are allowed.
TEST(StartUp, SystemVoiceNeverReadsTheVoiceKey)
{
    test::ModelHarness h;
    const AppModel &m = h.start({.voiceKey = u"sk-voice"_s, .keyring = test::FakeSecretStore::State::noService});
    EXPECT_EQ(m.voiceAPIKeyStatus(), u"Using system voice"_s);
    for (const auto &call : h.secrets.calls())
        EXPECT_NE(call.account, h.voiceSettings.apiKeyAccount());
}

// The saved flags are wrong in both directions: the first connector says it has no token although
// one is planted, and the third says it has one although none is. The keyring's answer has to win
// over the stored flag each time.
TEST(StartUp, MessagingSecretFlagsFollowTheKeychain)
{
    test::ModelHarness h;
    QList<SocialConnectorProfile> stored = h.socialConnectorStore.load();
    ASSERT_EQ(stored.size(), 5);
    // References into the list, so the changes below land in what is saved. Both connectors get a
    // destination, which leaves the token to decide between connected and needsSetup.
    SocialConnectorProfile &withSecret = stored[0];
    withSecret.botTokenSaved = false;
    withSecret.allowedDestination = u"@me"_s;
    SocialConnectorProfile &lostSecret = stored[2];
    lostSecret.botTokenSaved = true;
    lostSecret.allowedDestination = u"#general"_s;
    h.socialConnectorStore.save(stored);
    h.secrets.plant(h.keychain.service(), SocialConnectorStore::secretAccount(withSecret.id), "token");

    const AppModel &m = h.start();
    ASSERT_EQ(m.socialConnectors().size(), 5);
    EXPECT_TRUE(m.socialConnectors()[0].botTokenSaved);
    EXPECT_EQ(m.socialConnectors()[0].status, SocialConnectorProfile::Status::connected);
    EXPECT_FALSE(m.socialConnectors()[2].botTokenSaved);
    EXPECT_EQ(m.socialConnectors()[2].status, SocialConnectorProfile::Status::needsSetup);
    EXPECT_EQ(h.socialConnectorStore.load(), stored) << "the revalidated list is not saved";
}

// Sets the desktop's facts opposite to the first launch, so the values here cannot be mere start
// values. They have to be set before start(), which reads them.
TEST(StartUp, PermissionAndLoginStatesAreRead)
{
    test::ModelHarness h;
    h.loginItem.current = LoginItemStatus::enabled;
    // The two recognizer states differ in weight: a denied microphone needs action from the user,
    // while a speech permission not yet asked for is only a warning.
    h.recognizer.microphone = SpeechRecognizer::Authorization::denied;
    h.recognizer.speech = SpeechRecognizer::Authorization::notDetermined;
    h.screenCapture.allowed = false;
    const AppModel &m =
        h.start({.providerKey = u"sk-chat"_s, .accessibilityTrusted = true, .frontApplication = u"Text Editor"_s});

    EXPECT_EQ(m.activeApplicationName(), u"Text Editor"_s);
    EXPECT_EQ(m.computerControlStatus(), u"Ready. The accessibility bus is on."_s);
    EXPECT_TRUE(m.computerUseReport()->accessibilityTrusted);
    EXPECT_TRUE(m.launchAtLoginEnabled());
    EXPECT_EQ(m.launchAtLoginStatus(), u"Tavro Agent will open automatically when you log in."_s);
    EXPECT_EQ(m.microphonePermissionDetail(),
              u"No microphone found. Choose one in the desktop's sound settings."_s);
    EXPECT_EQ(m.microphonePermissionState(), State::actionNeeded);
    EXPECT_EQ(m.speechPermissionDetail(), u"Not requested yet. Click Request Speech."_s);
    EXPECT_EQ(m.speechPermissionState(), State::warning);
    EXPECT_EQ(m.screenRecordingPermissionDetail(), u"Look at my screen and screenshot vision need an X11 session."_s);
    EXPECT_EQ(m.screenRecordingPermissionState(), State::warning);

    // The registry and the voice rows follow the same facts.
    const auto tool = [&](const QString &id) {
        for (const AgentToolDescriptor &d : m.agentTools())
            if (d.id == id)
                return d;
        return AgentToolDescriptor{};
    };
    EXPECT_TRUE(tool(u"chat_answer"_s).isEnabled) << "a saved key and a chosen model";
    EXPECT_TRUE(tool(u"click_element"_s).isEnabled) << "accessibility is trusted";
    EXPECT_FALSE(tool(u"look_at_screen"_s).isEnabled) << "screen recording is not granted";
    ASSERT_EQ(m.voiceDiagnostics().size(), 6);
    // The voice rows are found by position: 0 is the microphone, 2 the provider test and 3 the
    // voice. The first must repeat the model's own microphone text, so the two places cannot
    // disagree.
    EXPECT_EQ(m.voiceDiagnostics()[0].detail, m.microphonePermissionDetail());
    EXPECT_EQ(m.voiceDiagnostics()[0].state, State::actionNeeded);
    EXPECT_EQ(m.voiceDiagnostics()[2].detail, u"Provider not tested yet."_s);
    EXPECT_EQ(m.voiceDiagnostics()[2].state, State::warning);
    EXPECT_EQ(m.voiceDiagnostics()[3].detail, u"Using system voice."_s);
}

TEST(StartUp, LoginItemTexts)
{
    const QList<std::pair<LoginItemStatus, QString>> cases{
        {LoginItemStatus::notRegistered, u"Tavro Agent is not set to open at login."_s},
        {LoginItemStatus::enabled, u"Tavro Agent will open automatically when you log in."_s},
        {LoginItemStatus::requiresApproval, u"Start at login is an autostart entry: turn Tavro Agent on in the desktop's startup applications."_s},
        {LoginItemStatus::notFound, u"Tavro Agent's program could not be found, so it cannot open at login."_s},
    };
    // One model serves for all the rows, so each refresh has to replace the text left by the row
    // before it.
    test::ModelHarness h;
    AppModel &m = h.start();
    for (const auto &[status, text] : cases) {
        h.loginItem.current = status;
        // The model keeps the state it read last, so a change in the login item shows only after
        // this call.
        m.refreshLaunchAtLoginStatus();
        EXPECT_EQ(m.launchAtLoginStatus(), text);
        // Only enabled counts as on. An entry that still requires approval does not, although it
        // has been registered.
        EXPECT_EQ(m.launchAtLoginEnabled(), status == LoginItemStatus::enabled);
    }
}

// The harness clock counts the sleeps waiting on it, which makes the monitor's loop visible: one
// sleep while the model lives, and none once it is destroyed.
TEST(StartUp, RoutineMonitorEndsWithTheModel)
{
    using namespace std::chrono_literals;
    test::ModelHarness h;
    h.start();
    EXPECT_EQ(h.clock.pendingSleeps(), 1) << "the monitor waits for its next check";
    // Long enough to wake the monitor. It must go back to exactly one sleep: none would mean that
    // it stopped after its first check, two that a second loop was started.
    h.clock.advance(60s);
    EXPECT_EQ(h.clock.pendingSleeps(), 1) << "and waits again after it";
    h.destroyModel();
    EXPECT_EQ(h.clock.pendingSleeps(), 0);
    // Moves time on with the model gone. Nothing is compared here; the step is there so that a
    // check left behind would come due and run against the destroyed model.
    h.clock.advance(120s);
}

} // namespace
