/*
 * Sets up the application model, fills it from the stores at start-up and defines the small
 * setters that the other parts build on. The constructor gives the fields placeholder values;
 * load() then has loadStoredState() fill them from the stores without waiting, starts the keyring
 * read beside the rest and goes on to the desktop's states. After construction, changes go through
 * assign() or touch(), which announce them to the windows. The coroutines share one pattern: take
 * a JobGuard before the first wait and test it after a wait before touching the model, because the
 * model may be gone by then.
 */
#include "AppModel.h"

#include "core/Clock.h"
#include "core/WriteQueue.h"
#include "platform/Defaults.h"
#include "services/ComputerControlService.h"
#include "services/KeychainService.h"
#include "services/LogStore.h"
#include "services/MCPConnectorService.h"
#include "services/MCPConnectorStore.h"
#include "services/MemoryStore.h"
#include "services/PromptQueueStore.h"
#include "services/ProviderCatalog.h"
#include "services/ProviderSettingsStore.h"
#include "services/RoutineService.h"
#include "services/RoutineStore.h"
#include "services/SafetyModeStore.h"
#include "services/SessionArchiveStore.h"
#include "services/SocialConnectorService.h"
#include "services/SocialConnectorStore.h"
#include "services/SpeechOutputService.h"
#include "services/TaskHistoryStore.h"
#include "services/VoiceProviderCatalog.h"
#include "services/VoiceSettingsStore.h"
#include "models/KeyStatusTexts.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
// Read by loadStoredState() and written by setHasCompletedOnboarding(). With another string here,
// a flag stored earlier is no longer found and the onboarding counts as not completed.
const QString kOnboardingCompleteKey = u"tavro-agent-onboarding-complete"_s;
} // namespace

// The services are kept as references and not owned, so they must outlive the model, its
// destructor included. The fields are set directly instead of through assign(), since nothing can
// be connected to `changed` while the object is being built.
AppModel::AppModel(AppModelServices services, AppModelPlatform platform, QObject *parent)
    : QObject(parent)
    , m_settingsStore(services.settingsStore)
    , m_voiceSettingsStore(services.voiceSettingsStore)
    , m_speechInput(services.speechInput)
    , m_speechOutput(services.speechOutput)
    , m_automation(services.automation)
    , m_planner(services.planner)
    , m_logStore(services.logStore)
    , m_taskHistoryStore(services.taskHistoryStore)
    , m_launchAtLoginService(services.launchAtLoginService)
    , m_modelDiscovery(services.modelDiscovery)
    , m_memoryStore(services.memoryStore)
    , m_websiteBuilder(services.websiteBuilder)
    , m_computerControl(services.computerControl)
    , m_taskRunner(services.taskRunner)
    , m_browserUse(services.browserUse)
    , m_clipboard(services.clipboard)
    , m_noteWriter(services.noteWriter)
    , m_routineStore(services.routineStore)
    , m_routineService(services.routineService)
    , m_subagentCoordinator(services.subagentCoordinator)
    , m_mcpConnectorStore(services.mcpConnectorStore)
    , m_mcpConnectorService(services.mcpConnectorService)
    , m_promptQueueStore(services.promptQueueStore)
    , m_skillStore(services.skillStore)
    , m_skillMatcher(services.skillMatcher)
    , m_sessionArchiveStore(services.sessionArchiveStore)
    , m_socialConnectorStore(services.socialConnectorStore)
    , m_socialConnectorService(services.socialConnectorService)
    , m_http(services.http)
    , m_platform(platform)
    , m_voiceTurnSettingsStore(platform.defaults, VoiceTurnSettingsStore::defaultDefaultsKey())
{
    const VoiceProviderProfile &systemVoice = VoiceProviderCatalog::provider(kSystemVoiceProviderID);

    m_messages = {ChatMessage::make(ChatMessage::Role::assistant,
                                    u"Hi, I am Tavro Agent. Ask me to open an app, open a website, draft something, "
                                    "or explain what I can do."_s,
                                    m_platform.clock.now())};
    m_providerConfig = ProviderConfiguration::defaultConfiguration();
    m_providers = ProviderCatalog::providers();
    m_voiceConfig = VoiceConfiguration::defaultConfiguration();
    m_voiceProviders = VoiceProviderCatalog::providers();
    // These two lists hold the system voice's entries until loadStoredState() and load() replace
    // them with those of the stored voice provider.
    m_availableVoiceModels = systemVoice.models;
    m_availableVoiceIDs = systemVoice.voices;
    m_modelRefreshStatus = u"Choose a provider, then refresh models."_s;
    m_providerTestStatus = u"Provider not tested yet."_s;
    m_voiceTestStatus = u"Voice not tested yet."_s;
    // Both statuses must start with a text that readKeyringAtStart() takes as still waiting. With
    // any other text here, the keyring's answer would be taken for late and dropped.
    m_apiKeyStatus = kCheckingKeyringStatus;
    m_voiceAPIKeyStatus = kCheckingKeyringStatus;
    m_skillCards = SkillCard::defaults();
    m_permissionMessage = u"Tavro Agent can open apps and websites now. UI reading and controlled clicking need "
                          "the accessibility bus on (the desktop's accessibility settings)."_s;
    m_computerControlStatus = u"Computer control not checked yet."_s;
    m_activeApplicationName = u"Unknown app"_s;
    m_routineStatus = u"Routines are local and require confirmation before running."_s;
    m_subagentProfiles = SubagentProfile::defaults();
    m_mcpStatusText = u"MCP connector foundation installed. No connector is active until enabled."_s;
    m_socialStatusText = u"Social connectors are off until configured."_s;
    m_shortcutStatus = u"Shortcuts ready: Ctrl+Alt+Space to talk, Ctrl+Alt+M for minibar."_s;
    m_launchAtLoginStatus = u"Login startup status not checked yet."_s;
    m_microphonePermissionDetail = u"Microphone permission not checked yet."_s;
    m_speechPermissionDetail = u"Speech recognizer not checked yet."_s;
    m_screenRecordingPermissionDetail = u"Screen capture not checked yet."_s;
    m_diagnosticsExportStatus = u"Diagnostics report not exported yet."_s;
    m_voiceHint = u"Tap the waveform for live conversation."_s;
    reportUnsavedRecords();
}

AppModel::~AppModel()
{
    // A job resumed by its cancellation must still find the whole model to see that it
    // was cancelled, so the jobs end before any member goes.
    m_lifetime.cancel();
    // The lifetime is already cancelled here, so a job that one of these calls resumes finds its
    // guard false and returns without touching the fields.
    m_currentTask.cancel();
    m_silenceTask.cancel();
    m_listeningTimeoutTask.cancel();
    m_statusResetTask.cancel();
    m_routineMonitorTask.cancel();
    m_speechWatchdogTask.cancel();
    m_unsavedRetryTask.cancel();
    // What could not be written gets a last try before the program ends.
    records::WriteQueue::shared().retryFailedAndFinish();
}

// The order of the steps matters: the two configurations come first because the test status, the
// voice key status and the model lists are worked out from them, and each status report is made
// from the list assigned just before it.
void AppModel::loadStoredState()
{
    if (m_storedStateLoaded)
        return;
    // Set before the reads, so a listener to `changed` that calls this again returns at once.
    // hasLoadedStoredState() therefore already gives true while the fields are still being filled.
    m_storedStateLoaded = true;
    Defaults &defaults = m_platform.defaults;

    assign(Field::providerConfig, m_providerConfig, m_settingsStore.loadConfiguration());
    assign(Field::voiceConfig, m_voiceConfig, m_voiceSettingsStore.loadConfiguration());
    showProviderTestStatus();
    // Through the published field, so settings that the store had to normalize are
    // written back at once.
    setVoiceTurnSettings(m_voiceTurnSettingsStore.load());
    // The system voice needs no key, so its status is known without the keyring.
    if (m_voiceConfig.providerID == kSystemVoiceProviderID)
        assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, u"Using system voice"_s);

    assign(Field::logs, m_logs, m_logStore.load());
    assign(Field::taskHistory, m_taskHistory, m_taskHistoryStore.load());
    keepRecordsPrivate();
    assign(Field::memories, m_memories, m_memoryStore.load());
    assign(Field::safetyMode, m_safetyMode, loadSafetyMode(defaults));
    // A flag that is missing or gives no value counts as false, so the onboarding is shown as not
    // completed.
    assign(Field::hasCompletedOnboarding, m_hasCompletedOnboarding,
           defaults.boolean(kOnboardingCompleteKey).optional().value_or(false));

    // The chosen model joins the fallbacks so that the list holds it even when the catalog does
    // not. The result is sorted and free of duplicates: "beta" chosen with fallbacks "beta" and
    // "Alpha" gives "Alpha", "beta".
    assign(Field::availableModels, m_availableModels,
           normalizedModels(QStringList{m_providerConfig.modelName} +
                            ProviderCatalog::provider(m_providerConfig.providerID).fallbackModels));
    const VoiceProviderProfile &voiceProvider = VoiceProviderCatalog::provider(m_voiceConfig.providerID);
    assign(Field::availableVoiceModels, m_availableVoiceModels,
           normalizedModels(QStringList{m_voiceConfig.modelName} + voiceProvider.models));

    // Every routine gets a fresh next run; the recomputed list is not saved.
    QList<AgentRoutine> routines = m_routineStore.load();
    // One time serves the whole list, so routines with the same schedule are computed from the
    // same moment. The stored next run is overwritten: a run that came due while the program was
    // closed is not caught up.
    const QDateTime now = m_platform.clock.now();
    for (AgentRoutine &routine : routines)
        routine.nextRunAt = RoutineService::nextRunDate(routine.schedule, now);
    assign(Field::routines, m_routines, std::move(routines));

    assign(Field::mcpConnectors, m_mcpConnectors, m_mcpConnectorStore.load());
    assign(Field::mcpStatusText, m_mcpStatusText, MCPConnectorService::statusReport(m_mcpConnectors));
    assign(Field::tavroSkills, m_tavroSkills, TavroSkill::builtIns());
    assign(Field::queuedPrompts, m_queuedPrompts, m_promptQueueStore.load());
    assign(Field::sessionArchive, m_sessionArchive, m_sessionArchiveStore.load());

    // The secret flags as stored, until the keyring tells.
    QList<SocialConnectorProfile> connectors = m_socialConnectorStore.load();
    for (SocialConnectorProfile &connector : connectors)
        connector.status = SocialConnectorService::validationStatus(connector);
    assign(Field::socialConnectors, m_socialConnectors, std::move(connectors));
    assign(Field::socialStatusText, m_socialStatusText, SocialConnectorService::statusReport(m_socialConnectors));

    noticeUnreadableSettings();
    // Comes after the routines are assigned, because the monitor checks at once: with the stored
    // times still in place, a past one would look due.
    startRoutineMonitor();
}

QCoro::Task<void> AppModel::load()
{
    // Lives in the coroutine's own frame, so it can be tested after a wait even when the model is
    // gone.
    const JobGuard alive = guard();
    loadStoredState();
    // The keyring may hold its answer while it asks to be unlocked: nothing else waits for
    // it, and the load ends with its answer.
    QCoro::Task<void> keyring = readKeyringAtStart();

    // The keyring read is already under way here, as a QCoro task runs up to its first wait when
    // called. It copies the addresses at that moment, which is why loadStoredState() has to come
    // before it.
    const VoiceProviderProfile &voiceProvider = VoiceProviderCatalog::provider(m_voiceConfig.providerID);
    const QStringList voices =
        m_voiceConfig.providerID == kSystemVoiceProviderID ? m_speechOutput.availableMacVoiceIDs() : voiceProvider.voices;
    // The configured voice is added to the list, so it stays selectable even when the speech
    // output or the catalog does not name it.
    assign(Field::availableVoiceIDs, m_availableVoiceIDs,
           normalizedModels(QStringList{m_voiceConfig.voiceID} + voices));

    co_await refreshComputerControlStatus(false);
    // Leaving here does not wait for the keyring read, which holds a guard of its own.
    if (!alive)
        co_return;
    refreshLaunchAtLoginStatus();
    refreshPrivacyPermissionStatus();

    AdvancedComputerUseReport report = co_await m_computerControl.advancedReport();
    if (!alive)
        co_return;
    assign(Field::computerUseReport, m_computerUseReport, std::move(report));

    // Both are worked out here without waiting for the keys; readKeyringAtStart() runs them again
    // after each round of key reads.
    refreshAgentTools();
    refreshVoiceDiagnostics();
    co_await std::move(keyring);
}

// Runs at most two rounds of key reads, then reads the connectors' secret flags. The flags come
// last, so a keyring that stays silent in the first round holds them back until it answers.
QCoro::Task<void> AppModel::readKeyringAtStart()
{
    const JobGuard alive = guard();
    // A late answer replaces only a status that still waits for it, for the same address:
    // one the user has set meanwhile stays.
    const auto waiting = [](const QString &status) {
        // The silent text counts as waiting too: the first round may have published it, and the
        // second must be able to replace it.
        return status == kCheckingKeyringStatus || status == kKeyringSilentStatus;
    };
    // Copied before the waits, because the user may edit the configurations meanwhile. An answer
    // is published only if the address is still the one it was read for.
    const QString providerBaseURL = m_providerConfig.baseURL;
    const QString voiceBaseURL = m_voiceConfig.baseURL;
    // Decided once for both rounds. A switch to the system voice during the wait is caught by the
    // check before publishing.
    const bool readsVoiceKey = m_voiceConfig.providerID != kSystemVoiceProviderID;

    // A read that outlasted its limit is asked again once the keyring has answered, as it
    // does when its unlock prompt is answered at last.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Both asked at once: the keyring takes them one after the other, so an unlock
        // prompt that is dismissed is not followed by a second one for the other key.
        QCoro::Task<QString> apiKeyRead = providerKeyStatus(providerBaseURL);
        std::optional<QCoro::Task<QString>> voiceKeyRead;
        if (readsVoiceKey)
            voiceKeyRead.emplace(voiceKeyStatus(voiceBaseURL));
        // Both reads are awaited before either status is published, so a slow voice key also
        // delays the chat key's status.
        const QString apiKeyStatus = co_await std::move(apiKeyRead);
        const QString voiceKeyStatus = voiceKeyRead ? co_await std::move(*voiceKeyRead) : QString();
        if (!alive)
            co_return;
        if (waiting(m_apiKeyStatus) && m_providerConfig.baseURL == providerBaseURL)
            assign(Field::apiKeyStatus, m_apiKeyStatus, apiKeyStatus);
        if (readsVoiceKey && waiting(m_voiceAPIKeyStatus) && m_voiceConfig.baseURL == voiceBaseURL &&
            m_voiceConfig.providerID != kSystemVoiceProviderID)
            assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, voiceKeyStatus);
        refreshAgentTools();
        refreshVoiceDiagnostics();
        // If the chat key is read and the voice key stays silent, the first round publishes both
        // texts and waits below. The second round reads both again, but only the voice status
        // still counts as waiting and changes. If that round is silent too, the loop ends and the
        // silent text stays.
        if (attempt > 0 || (apiKeyStatus != kKeyringSilentStatus && voiceKeyStatus != kKeyringSilentStatus))
            break;
        co_await m_settingsStore.keychain().answered();
        if (!alive)
            co_return;
    }

    // Secret flags come from the keychain and statuses from the local check; the
    // revalidated list is not saved.
    const QList<SocialConnectorProfile> asStored = m_socialConnectors;
    // The copy taken above is compared after the wait: if the user toggled or edited a connector
    // meanwhile, the lists differ and the whole loaded list is dropped, so that it cannot undo the
    // change.
    QList<SocialConnectorProfile> connectors = co_await m_socialConnectorStore.loadWithCredentials();
    if (!alive || m_socialConnectors != asStored)
        co_return;
    assign(Field::socialConnectors, m_socialConnectors, std::move(connectors));
    assign(Field::socialStatusText, m_socialStatusText, SocialConnectorService::statusReport(m_socialConnectors));
}

QCoro::Task<bool> AppModel::sleepFor(std::chrono::milliseconds duration, CancelToken token)
{
    const JobGuard alive = guard(token);
    Clock &clock = m_platform.clock;
    const bool slept = co_await clock.sleep(duration, token);
    // A wait that ran its full time is not enough: if the model began to go or the token was
    // cancelled by the time this resumes, the guard is false and so is the result.
    co_return slept && bool(alive);
}

void AppModel::setTypedMessage(const QString &text)
{
    // Announced even when the text is equal, so a view that writes back from its `changed` handler
    // must compare first or the two would call each other without end.
    assign(Field::typedMessage, m_typedMessage, text);
}

void AppModel::setMemoryDraft(const QString &text)
{
    assign(Field::memoryDraft, m_memoryDraft, text);
}

void AppModel::setMemoryCategoryDraft(UserMemoryEntry::Category category)
{
    assign(Field::memoryCategoryDraft, m_memoryCategoryDraft, category);
}

void AppModel::setSessionSearchQuery(const QString &query)
{
    assign(Field::sessionSearchQuery, m_sessionSearchQuery, query);
}

void AppModel::setProviderConfig(const ProviderConfiguration &configuration)
{
    // Compared before the assignment, since afterwards the two would be equal and the test status
    // would never be refreshed.
    const bool changed = configuration != m_providerConfig;
    assign(Field::providerConfig, m_providerConfig, configuration);
    // Another address or model has not been tested.
    if (changed) {
        showProviderTestStatus();
        refreshVoiceDiagnostics();
    }
}

void AppModel::setVoiceConfig(const VoiceConfiguration &configuration)
{
    assign(Field::voiceConfig, m_voiceConfig, configuration);
}

void AppModel::setAvailableModels(const QStringList &models)
{
    // Taken as given, without normalizedModels(), so order and duplicates are up to the caller.
    assign(Field::availableModels, m_availableModels, models);
}

void AppModel::setShortcutStatus(const QString &text)
{
    assign(Field::shortcutStatus, m_shortcutStatus, text);
}

// Passing false changes the field for this run only: after true and then false, the next start
// loads true again.
void AppModel::setHasCompletedOnboarding(bool completed)
{
    assign(Field::hasCompletedOnboarding, m_hasCompletedOnboarding, completed);
    // The flag is only ever stored as true: dismissing the onboarding is for good.
    if (completed)
        m_platform.defaults.setBoolean(kOnboardingCompleteKey, true);
}

void AppModel::removePendingAttachment(const QUuid &id)
{
    // Works on a copy, so that `id` may refer to an entry of the pending list itself, and an
    // unknown identity leaves the field alone and announces nothing.
    QList<ChatAttachment> remaining = m_pendingAttachments;
    const auto removed = remaining.removeIf([&](const ChatAttachment &a) { return a.id == id; });
    if (removed > 0)
        assign(Field::pendingAttachments, m_pendingAttachments, std::move(remaining));
}

void AppModel::appendMessage(ChatMessage message)
{
    m_messages.append(std::move(message));
    touch(Field::messages);
}

bool AppModel::replaceMessage(const ChatMessage &message)
{
    for (ChatMessage &m : m_messages) {
        if (m.id == message.id) {
            m = message;
            // Passes false because the new text may differ anywhere, so a listener cannot just
            // append to what it shows.
            touchMessage(m.id, false);
            return true;
        }
    }
    return false;
}

void AppModel::removeMessages(const QUuid &id)
{
    // Removes every message with that identity. `id` must not refer into m_messages, because
    // removeIf moves the elements while it still compares against it.
    if (m_messages.removeIf([&](const ChatMessage &m) { return m.id == id; }) > 0)
        touch(Field::messages);
}

} // namespace tavro
