#pragma once

#include "AppModelPlatform.h"
#include "AppModelServices.h"
#include "core/CancelToken.h"
#include "core/QCoroCompat.h"
#include "core/TaskHandle.h"
#include "models/AccessibilityElementSnapshot.h"
#include "models/AdvancedComputerUseReport.h"
#include "models/AgentRoutine.h"
#include "models/AgentTask.h"
#include "models/AgentToolDescriptor.h"
#include "models/AppModelError.h"
#include "models/AppStatus.h"
#include "models/BrowserResultCandidate.h"
#include "models/ChatAttachment.h"
#include "models/ChatMessage.h"
#include "models/ComputerControlError.h"
#include "models/ConversationTurn.h"
#include "models/FileSystemError.h"
#include "models/LaunchReadinessItem.h"
#include "models/LocalLogEntry.h"
#include "models/MCPConnectorProfile.h"
#include "models/PromptQueueEntry.h"
#include "models/ProviderConfiguration.h"
#include "models/ProviderProfile.h"
#include "models/ReadinessItem.h"
#include "models/SafetyMode.h"
#include "models/SavedNoteSummary.h"
#include "models/SessionArchiveEntry.h"
#include "models/SessionSearchResult.h"
#include "models/SkillCard.h"
#include "models/SkillMatch.h"
#include "models/SocialConnectorProfile.h"
#include "models/SubagentProfile.h"
#include "models/SubagentRun.h"
#include "models/TaskHistoryEntry.h"
#include "models/TaskRunStep.h"
#include "models/TavroSkill.h"
#include "models/UserMemoryEntry.h"
#include "models/VoiceConfiguration.h"
#include "models/VoiceDiagnosticItem.h"
#include "models/VoiceProviderProfile.h"
#include "models/VoiceTurnSettings.h"
#include "models/VoiceTurnState.h"
#include "platform/RunningApplications.h"
#include "services/KeychainService.h"
#include "services/LaunchReadiness.h"
#include "services/OpenAICompatibleClient.h"
#include "services/PassThroughError.h"
#include "services/SpeechInputService.h"
#include "services/VoiceTurnSettingsStore.h"

#include <QDateTime>
#include <QList>
#include <QMimeType>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

namespace tavro {

struct ModelCommands;

namespace test {
struct ModelProbe;
struct TaskProbe;
}

// The one owner of the application's state: every field the windows show and every
// service the assistant uses. Windows read the published fields, listen to `changed`, and
// call the operations; nothing else changes the state. Main thread only.
//
// The declarations are grouped by area; each group names the file that defines it. An
// operation whose area is not written yet is defined in AppModelPending.cpp meanwhile.
class AppModel final : public QObject {
    Q_OBJECT
public:
    // One case per published field, in declaration order.
    enum class Field {
        status,
        messages,
        providerConfig,
        providers,
        voiceConfig,
        voiceProviders,
        availableModels,
        availableVoiceModels,
        availableVoiceIDs,
        modelRefreshStatus,
        providerTestStatus,
        voiceAPIKeyStatus,
        voiceTestStatus,
        isRefreshingModels,
        isTestingProvider,
        apiKeyStatus,
        typedMessage,
        pendingAttachments,
        isListening,
        isSpeaking,
        isConversationMode,
        voiceTurnState,
        voiceTurnSettings,
        voiceSessionTurns,
        isTaskPaused,
        isTaskStopped,
        pendingConfirmation,
        logs,
        taskHistory,
        memories,
        memoryDraft,
        memoryCategoryDraft,
        safetyMode,
        skillCards,
        aiCursorVisible,
        aiCursorPosition,
        currentActivity,
        permissionMessage,
        computerControlStatus,
        activeApplicationName,
        visibleElements,
        activeTaskTitle,
        taskRunSteps,
        latestPlan,
        browserCandidates,
        recentNotes,
        hasCompletedOnboarding,
        routines,
        routineStatus,
        subagentProfiles,
        subagentRuns,
        mcpConnectors,
        mcpStatusText,
        agentTools,
        tavroSkills,
        skillMatches,
        queuedPrompts,
        sessionArchive,
        sessionSearchQuery,
        sessionSearchResults,
        voiceDiagnostics,
        socialConnectors,
        socialStatusText,
        computerUseReport,
        shortcutStatus,
        launchAtLoginEnabled,
        launchAtLoginStatus,
        microphonePermissionDetail,
        microphonePermissionState,
        speechPermissionDetail,
        speechPermissionState,
        screenRecordingPermissionDetail,
        screenRecordingPermissionState,
        diagnosticsExportStatus,
        voiceHint,
    };
    Q_ENUM(Field)

    // What a desktop step of a task can fail with.
    using TaskError = PassThroughError<ComputerControlError, AppModelError, FileSystemError>;

    // ---- Construction, start-up load and fields: AppModel.cpp ----

    // Gives every published field its start value, makes the Live Talk settings store and
    // keeps the services. Reads nothing; load() does.
    AppModel(AppModelServices services, AppModelPlatform platform, QObject *parent = nullptr);
    ~AppModel() override;

    // The start-up load: first the stored settings and records, at once and without
    // waiting (loadStoredState), then the desktop's states and the derived lists. The key
    // statuses and the connectors' secret flags are read beside them and hold up nothing;
    // until the keyring answers the statuses read "Checking the keyring...", and a keyring
    // that has not answered in `keyringAnswerTime` is reported as not answering (and read
    // again once it answers). Ends once the keyring has answered. Never fails; anything
    // unreadable falls back to its default.
    QCoro::Task<void> load();
    // The stored settings and records, and the routine monitor. Runs once; load() calls it
    // when it has not run yet. Until it has, nothing the model stores may be written.
    void loadStoredState();
    bool hasLoadedStoredState() const { return m_storedStateLoaded; }
    // The limit of every key read.
    static constexpr std::chrono::milliseconds keyringAnswerTime = KeychainService::answerTime;

    // Published fields.
    AppStatus status() const { return m_status; }
    const QList<ChatMessage> &messages() const { return m_messages; }
    const ProviderConfiguration &providerConfig() const { return m_providerConfig; }
    const QList<ProviderProfile> &providers() const { return m_providers; }
    const VoiceConfiguration &voiceConfig() const { return m_voiceConfig; }
    const QList<VoiceProviderProfile> &voiceProviders() const { return m_voiceProviders; }
    const QStringList &availableModels() const { return m_availableModels; }
    const QStringList &availableVoiceModels() const { return m_availableVoiceModels; }
    const QStringList &availableVoiceIDs() const { return m_availableVoiceIDs; }
    const QString &modelRefreshStatus() const { return m_modelRefreshStatus; }
    const QString &providerTestStatus() const { return m_providerTestStatus; }
    const QString &voiceAPIKeyStatus() const { return m_voiceAPIKeyStatus; }
    const QString &voiceTestStatus() const { return m_voiceTestStatus; }
    bool isRefreshingModels() const { return m_isRefreshingModels; }
    bool isTestingProvider() const { return m_isTestingProvider; }
    const QString &apiKeyStatus() const { return m_apiKeyStatus; }
    const QString &typedMessage() const { return m_typedMessage; }
    const QList<ChatAttachment> &pendingAttachments() const { return m_pendingAttachments; }
    bool isListening() const { return m_isListening; }
    bool isSpeaking() const { return m_isSpeaking; }
    bool isConversationMode() const { return m_isConversationMode; }
    VoiceTurnState voiceTurnState() const { return m_voiceTurnState; }
    const VoiceTurnSettings &voiceTurnSettings() const { return m_voiceTurnSettings; }
    const QList<ConversationTurn> &voiceSessionTurns() const { return m_voiceSessionTurns; }
    bool isTaskPaused() const { return m_isTaskPaused; }
    bool isTaskStopped() const { return m_isTaskStopped; }
    const std::optional<AgentTask> &pendingConfirmation() const { return m_pendingConfirmation; }
    const QList<LocalLogEntry> &logs() const { return m_logs; }
    const QList<TaskHistoryEntry> &taskHistory() const { return m_taskHistory; }
    const QList<UserMemoryEntry> &memories() const { return m_memories; }
    const QString &memoryDraft() const { return m_memoryDraft; }
    UserMemoryEntry::Category memoryCategoryDraft() const { return m_memoryCategoryDraft; }
    SafetyMode safetyMode() const { return m_safetyMode; }
    const QList<SkillCard> &skillCards() const { return m_skillCards; }
    bool aiCursorVisible() const { return m_aiCursorVisible; }
    // In screen points (origin at the bottom left of the main screen).
    QPointF aiCursorPosition() const { return m_aiCursorPosition; }
    const std::optional<QString> &currentActivity() const { return m_currentActivity; }
    const QString &permissionMessage() const { return m_permissionMessage; }
    const QString &computerControlStatus() const { return m_computerControlStatus; }
    const QString &activeApplicationName() const { return m_activeApplicationName; }
    const QList<AccessibilityElementSnapshot> &visibleElements() const { return m_visibleElements; }
    const std::optional<QString> &activeTaskTitle() const { return m_activeTaskTitle; }
    const QList<TaskRunStep> &taskRunSteps() const { return m_taskRunSteps; }
    const std::optional<AgentTask> &latestPlan() const { return m_latestPlan; }
    const QList<BrowserResultCandidate> &browserCandidates() const { return m_browserCandidates; }
    const QList<SavedNoteSummary> &recentNotes() const { return m_recentNotes; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    const QList<AgentRoutine> &routines() const { return m_routines; }
    const QString &routineStatus() const { return m_routineStatus; }
    const QList<SubagentProfile> &subagentProfiles() const { return m_subagentProfiles; }
    const QList<SubagentRun> &subagentRuns() const { return m_subagentRuns; }
    const QList<MCPConnectorProfile> &mcpConnectors() const { return m_mcpConnectors; }
    const QString &mcpStatusText() const { return m_mcpStatusText; }
    const QList<AgentToolDescriptor> &agentTools() const { return m_agentTools; }
    const QList<TavroSkill> &tavroSkills() const { return m_tavroSkills; }
    const QList<SkillMatch> &skillMatches() const { return m_skillMatches; }
    const QList<PromptQueueEntry> &queuedPrompts() const { return m_queuedPrompts; }
    const QList<SessionArchiveEntry> &sessionArchive() const { return m_sessionArchive; }
    const QString &sessionSearchQuery() const { return m_sessionSearchQuery; }
    const QList<SessionSearchResult> &sessionSearchResults() const { return m_sessionSearchResults; }
    const QList<VoiceDiagnosticItem> &voiceDiagnostics() const { return m_voiceDiagnostics; }
    const QList<SocialConnectorProfile> &socialConnectors() const { return m_socialConnectors; }
    const QString &socialStatusText() const { return m_socialStatusText; }
    const std::optional<AdvancedComputerUseReport> &computerUseReport() const { return m_computerUseReport; }
    const QString &shortcutStatus() const { return m_shortcutStatus; }
    bool launchAtLoginEnabled() const { return m_launchAtLoginEnabled; }
    const QString &launchAtLoginStatus() const { return m_launchAtLoginStatus; }
    const QString &microphonePermissionDetail() const { return m_microphonePermissionDetail; }
    ReadinessItem::State microphonePermissionState() const { return m_microphonePermissionState; }
    const QString &speechPermissionDetail() const { return m_speechPermissionDetail; }
    ReadinessItem::State speechPermissionState() const { return m_speechPermissionState; }
    const QString &screenRecordingPermissionDetail() const { return m_screenRecordingPermissionDetail; }
    ReadinessItem::State screenRecordingPermissionState() const { return m_screenRecordingPermissionState; }
    const QString &diagnosticsExportStatus() const { return m_diagnosticsExportStatus; }
    const QString &voiceHint() const { return m_voiceHint; }

    // The fields that views write (text fields, pickers, steppers, chips).
    void setTypedMessage(const QString &text);
    void setMemoryDraft(const QString &text);
    void setMemoryCategoryDraft(UserMemoryEntry::Category category);
    void setSessionSearchQuery(const QString &query);
    // The Settings tab edits the model name and base address in memory.
    void setProviderConfig(const ProviderConfiguration &configuration);
    // The Settings tab edits the voice model and voice in memory.
    void setVoiceConfig(const VoiceConfiguration &configuration);
    // The Settings tab adds the selected model when the list lacks it.
    void setAvailableModels(const QStringList &models);
    // Written by the desktop shell when it installs its shortcuts.
    void setShortcutStatus(const QString &text);
    void setHasCompletedOnboarding(bool completed);
    // Removes the pending attachment with that identity; nothing happens without one.
    void removePendingAttachment(const QUuid &id);
    // The permission doctor opens settings pages and asks for screen capture through it.
    PermissionProbe &permissionProbe() const { return m_platform.permissionProbe; }

    // ---- Computed values: AppModelReadiness.cpp ----

    // The five rows of the chat's setup card.
    QList<ReadinessItem> readinessItems() const;
    bool setupNeedsAttention() const;
    // Score, headline and the twelve launch checks, computed on every call.
    LaunchReadinessSummary launchReadiness() const;

    // ---- Conversation and prompt queue: AppModelConversation.cpp ----

    // The entry of every typed, dictated, clicked or shortcut request.
    void submitUserText(const QString &text, const QList<ChatAttachment> &attachments);
    void sendTypedMessage();
    // The common way to post an assistant message.
    void appendAssistant(const QString &text, bool shouldSpeak);
    void removeQueuedPrompt(const PromptQueueEntry &entry);
    void promoteQueuedPrompt(const PromptQueueEntry &entry);
    void searchSessions();
    void continueFromSearchResult(const SessionSearchResult &result);
    // The chat text for a provider failure, by its description; `providerAnswered` when
    // the provider took the request (so it was reached, whatever failed after).
    static QString friendlyAIError(const QString &errorDescription, bool providerAnswered = false);
    // The same for a failure of the chat client: a rejected key (HTTP 401, 403 or 407)
    // reads as one whatever the provider's own message says, and a provider that took the
    // request is never said to be out of reach.
    static QString friendlyAIError(const ChatClientError &error);

    // ---- Task pipeline: AppModelPipeline.cpp ----

    void confirmPendingTask();
    void cancelPendingTask();
    void stopAll();
    // One of Tavro's windows that had the keyboard hid or closed. While a task runs or waits,
    // the keyboard goes back to the application that task works in; false when none does,
    // and the window gives it to the application in front.
    bool giveFocusToTask();
    // The user turned to Tavro: its chat bar or main window was opened.
    void userTurnedToAssistant();
    void pauseTask();
    void resumeTask();
    // Polled about 60 times a second by the cursor overlay.
    void pauseIfUserMovedMouse();
    // The texts are trimmed and lower-cased by the caller.
    static bool isStopCommand(const QString &text);
    static bool isPauseCommand(const QString &text);
    static bool isResumeCommand(const QString &text);
    // What the model acts on itself before a request reaches the planner (the words above,
    // "remember that ...", "run routine 2"), for the recognizer to listen for.
    static ModelCommands spokenCommands();
    // The words that start a memory (AppModelConversation.cpp) and a routine's run
    // (AppModelRoutines.cpp), longest first.
    static const QStringList &memoryCommandWords();
    static const QStringList &routineCommandWords();
    static QString actionPreview(const AgentTask &task);

    // ---- Voice session: AppModelVoice.cpp ----

    void startListening();
    void stopListeningAndSend();
    void toggleDictation();
    void startConversationMode();
    void stopConversationMode();
    void refreshVoiceDiagnostics();
    // Every change that alters a field is stored at once, normalized.
    void setVoiceTurnSettings(const VoiceTurnSettings &settings);
    static QString permissionGuidance(const SpeechInputService::AuthorizationSnapshot &snapshot);

    // ---- Settings and provider tests: AppModelSettings.cpp ----

    QCoro::Task<void> saveProviderSettings(ProviderConfiguration config, QString apiKey);
    QCoro::Task<void> testProviderConnection(std::optional<QString> apiKeyFromField);
    QCoro::Task<void> refreshModels(std::optional<QString> apiKeyFromField);
    void applyProviderSelection(const ProviderProfile &profile);
    void applyVoiceProviderSelection(const VoiceProviderProfile &profile);
    QCoro::Task<void> saveVoiceSettings(VoiceConfiguration config, QString apiKey);
    QCoro::Task<void> testVoice(std::optional<QString> apiKeyFromField);
    QString displayNameForVoiceID(const QString &voiceID) const;
    void setSafetyMode(SafetyMode mode);
    void setLaunchAtLogin(bool enabled);
    // Trimmed-empty names dropped, exact duplicates removed, sorted case-insensitively.
    static QStringList normalizedModels(const QStringList &models);
    // Whether Save refuses what a key, token or webhook field holds: a line break or a NUL
    // inside once the blanks around it are trimmed. Nothing of such a Save is stored, so
    // the screens keep the text in its field to be mended.
    static bool refusesSecretField(const QString &typed);

    // ---- Routines and memory: AppModelRoutines.cpp ----

    void runRoutine(const AgentRoutine &routine, bool recordUserMessage);
    void toggleRoutine(const AgentRoutine &routine);
    void remember(const QString &text, UserMemoryEntry::Category category);
    void rememberDraft();
    void updateMemory(const UserMemoryEntry &entry, const QString &text, UserMemoryEntry::Category category);
    void deleteMemory(const UserMemoryEntry &entry);
    static bool looksLikeSensitiveMemory(const QString &text);
    // The first decimal number in the text, reading every non-numeric character as a break.
    static std::optional<qint64> firstNumber(QStringView text);

    // ---- Subagent swarm, connectors and tool registry: AppModelSwarm.cpp ----

    void refreshAgentTools();
    void toggleMCPConnector(const MCPConnectorProfile &profile);
    void checkMCPConnector(const MCPConnectorProfile &profile);
    void toggleSocialConnector(const SocialConnectorProfile &profile);
    QCoro::Task<void> updateSocialConnector(SocialConnectorProfile profile, QString webhookURL, QString destination,
                                            QString token);
    // A connector's Save that is refused whole: what of it (`item`, "secret" or "webhook
    // address") and why, as the user is told.
    struct ConnectorFieldRefusal {
        QString item;
        QString reason;
    };
    static std::optional<ConnectorFieldRefusal> connectorFieldRefusal(const QString &webhookURL,
                                                                      const QString &token);

    // ---- Readiness and diagnostics: AppModelReadiness.cpp ----

    QString launchReadinessChatSummary() const;
    QCoro::Task<void> refreshComputerControlStatus(bool prompt);
    // How long a desktop step that found the accessibility bus off, and turned it on, waits
    // for its target application to join the bus before it goes on.
    static constexpr std::chrono::milliseconds busJoinWait{3000};
    void refreshLaunchAtLoginStatus();
    void refreshPrivacyPermissionStatus();
    // What the checks and every road to listening say when there is no sound source.
    static QString noMicrophoneText();
    void requestMicrophonePermission();
    void requestSpeechPermission();
    void deleteMemoryAndLogs();
    // The written report's path; none on failure. The report is redacted off the main
    // thread, the saved keys included wherever they appear. Returns once the file manager
    // was asked to show it; why that failed, if it did, is diagnosticsFolderFailure().
    QCoro::Task<std::optional<QString>> exportDiagnosticsReport();
    const QString &diagnosticsFolderFailure() const { return m_diagnosticsFolderFailure; }
    // Keys, bearer tokens and long token-like runs replaced by "[redacted]", in time
    // linear in the length of the text.
    static QString redacted(const QString &text);

    // ---- Attachments and screen capture: AppModelAttachments.cpp ----

    QCoro::Task<void> chooseAttachments();
    QCoro::Task<void> addAttachments(QList<QUrl> urls);
    QCoro::Task<void> captureScreenAttachment();
    // The first attachment per file path, at most eight, in order.
    static QList<ChatAttachment> normalizedAttachments(const QList<ChatAttachment> &attachments);

    // ---- Action log: AppModelLog.cpp ----

    // The one way to add a line to the action log.
    void appendLog(const QString &message);
    // Logs `head` followed by `text`, of which only what the line keeps is copied.
    void appendLog(const QString &head, const QString &text);
    void clearLogs();
    void clearTaskHistory();

Q_SIGNALS:
    // After every assignment of a published field, also of an equal value and of one
    // element of a list.
    void changed(tavro::AppModel::Field field);
    // Just before the changed(messages) of a change to one message in place (its id and
    // place in the list kept): that message, and whether only its text grew at its end.
    // A transcript can then update that one message.
    void messageEdited(const QUuid &id, bool textGrew);

private:
    friend struct test::ModelProbe;

    // ---- Conversation (AppModelConversation.cpp) ----

    // One streamed answer: the reply, and the message that showed it while it streamed
    // (or the part of it that came before the stream broke off).
    struct StreamingAIResponse {
        QString text;
        std::optional<QUuid> streamedMessageID;
    };

    void enqueuePrompt(const QString &text, const QList<ChatAttachment> &attachments);
    // The skills the request matches, published now, or once a worker has matched a long
    // request (unless a newer request came meanwhile).
    void matchSkills(const QString &text);
    QCoro::Task<void> matchSkillsOnWorker(QString text, quint64 generation);
    quint64 m_skillMatchGeneration = 0;
    void archiveMessage(ChatMessage::Role role, const QString &text, const QList<ChatAttachment> &attachments);
    void drainPromptQueueSoon();
    // The drain's wait and its checks; not cancellable.
    QCoro::Task<void> drainPromptQueueAfterDelay();
    // Returns when the answer is complete or has failed.
    QCoro::Task<void> askAI(QString prompt, QList<ChatAttachment> attachments, CancelToken token);
    QCoro::Task<std::expected<StreamingAIResponse, ChatClientError>>
    askAIStreaming(OpenAICompatibleClient client, QList<ChatMessage> messages, bool speaksReply, CancelToken token);
    void completeStreamedAssistant(const QString &text, const std::optional<QUuid> &streamedMessageID,
                                   bool shouldSpeak);
    // An answer cut short by a pause keeps in the chat what arrived; the archive and the log
    // get that text too. `shownBefore` is the number of messages before the answer began.
    void keepPausedReply(qsizetype shownBefore);
    // What one answer has received so far, shared by all its attempts. A token costs the
    // same at the end of a long reply, and the reply is held once: the streamed message
    // shares the visible text.
    struct StreamState {
        QString visible;       // the tokens so far, without the blanks at either end
        QString pendingBlanks; // blanks after the last visible character
        bool started = false;  // a character that is not blank arrived
        std::optional<QUuid> messageID;
    };
    void applyStreamToken(StreamState &state, const QString &token, bool speaksReply);
    // A stream that failed after some text keeps that text, marked as cut off, and the
    // next attempt starts the answer afresh in the same message.
    void markStreamCutOff(StreamState &state, const ChatClientError &error);
    // A request re-sending archived text: it is answered, never planned into an action.
    static bool isContinuationRequest(const QString &text);

    // ---- Task pipeline (AppModelPipeline.cpp) ----

    friend struct test::TaskProbe;

    // A request heard rather than typed: the words sent, and whether the recognizer heard
    // them for near certain.
    struct HeardRequest {
        QString text;
        bool nearlyCertain = false;
    };
    // A queued request's `target` is the application the user was in when they queued it.
    QCoro::Task<void> handleUserText(QString text, QList<ChatAttachment> attachments,
                                     std::optional<HeardRequest> heard, std::optional<RunningApplication> target,
                                     CancelToken token);
    // Planned, waiting for Confirm, or running (a request queued meanwhile waits with it).
    bool taskRunsOrWaits() const;
    // A spoken request that acts waits for Confirm unless it was heard for near certain; a
    // task that waits shows what was heard. Gives whether it waits.
    bool holdForConfirmation(AgentTask &plan, const std::optional<HeardRequest> &heard);
    // The spoken send under way, when `text` is what it sends.
    std::optional<HeardRequest> takeHeardSend(const QString &text);
    // "run routine N" heard without near certainty: the routine waits for Confirm.
    void offerHeardRoutine(const AgentRoutine &routine, const HeardRequest &heard);
    // "remember ..." heard without near certainty: the memory waits for Confirm, which stores
    // it; Cancel stores nothing.
    void offerHeardMemory(const QString &text, UserMemoryEntry::Category category, const HeardRequest &heard);
    // Stores the memory of the waiting task `taskID`, if it holds one; gives whether it did.
    bool rememberConfirmed(QUuid taskID);
    // A request this long (a paste of a document) is planned and matched against the skills
    // on a worker: each phrase is looked for through the whole text.
    static constexpr qsizetype kLongRequestSize = 100'000;
    QCoro::Task<AgentTask> planRequest(QString text, QString notes, SafetyMode safetyMode);
    // Records the task's own history entry, which its later changes go to. An entry still
    // linked to a task that was under way is closed as cancelled first.
    void recordTaskPlanned(const AgentTask &task);
    void releaseActiveTaskHistory();
    void updateActiveTaskHistory(TaskHistoryEntry::State state, const QString &summary);
    // The last change of a task's entry: afterwards nothing else reaches it.
    void finishActiveTaskHistory(TaskHistoryEntry::State state, const QString &summary);
    void updateTaskStep(qsizetype index, TaskRunStep::State state, const QString &detail);
    void markUnfinishedTaskSteps(TaskRunStep::State state, const QString &detail);
    QCoro::Task<void> animateAICursor(int stepIndex, CancelToken token);
    // `isAnswer` for a reply to the user's question; an action's outcome is a notice.
    void complete(const QString &text, bool shouldSpeak, bool isAnswer = false);
    void fail(const QString &text);
    // An assistant message about the request itself (a preview, a notice of the queue, an
    // action's outcome, a stop or a failure) rather than an answer.
    void appendNotice(const QString &text, bool shouldSpeak = false);
    // The newest assistant message that is an answer, trimmed; empty when that one is
    // blank or there is none.
    QString latestAnswerText() const;
    // `asked`: the desktop was asked to turn the accessibility bus on for this error already.
    QCoro::Task<void> failComputerControl(TaskError error, QString fallback, bool asked = false);
    // After a desktop step found the accessibility bus off: asks the desktop to turn it on.
    // True when it now reads on, once the target application had a moment to join it, so
    // the step goes on; false when the bus stays off or the wait was cut short.
    QCoro::Task<bool> turnedAccessibilityOn(CancelToken token);
    QCoro::Task<std::expected<BrowserResultCandidate, TaskError>>
    resolveBrowserCandidate(std::optional<qint64> index, std::optional<QString> kind, CancelToken token);
    // The instruction contains "in <seconds> seconds"; the countdown rewrites that number.
    QCoro::Task<void> waitForUserToFocusTarget(int seconds, QString instruction, CancelToken token);
    std::expected<SavedNoteSummary, TaskError> resolveNote(std::optional<qint64> index);
    void scheduleStatusReset(std::chrono::milliseconds delay);
    // The reset's wait and its checks.
    QCoro::Task<void> resetStatusAfter(std::chrono::milliseconds delay, CancelToken token);
    static bool isAccessibilityPermissionError(const TaskError &error);
    // The trust check's own refusal: the bus was off when the step began.
    static bool isAccessibilityBusOff(const TaskError &error);
    // A pause shows in the voice state until the next task starts (or the user resumes).
    void leavePausedVoiceState();
    // Whether the action moves the on-screen assistant cursor while its steps run.
    static bool showsAICursor(const AgentAction &action);

    // ---- Action dispatch (AppModelDispatch.cpp) ----

    // Carries out one planned task and ends it; returns at once when cancelled.
    QCoro::Task<void> execute(AgentTask task, CancelToken token);
    // The executor's arms, one per action; defined beside execute().
    struct ActionArms;

    // ---- Voice session (AppModelVoice.cpp) ----

    void stopSpeaking();
    void rememberVoiceTurn(ConversationTurn::Role role, const QString &text, bool wasInterrupted);
    void speakAssistantIfNeeded(const QString &text, bool shouldSpeak);
    quint64 beginSpeechSession(const QString &text, const QString &hint);
    void finishSpeechSession(quint64 generation, bool allowResumeListening);
    void invalidateSpeechSession();
    void handleListeningFailure(const QString &reason);
    // A recognizer result of the listening session `generation`, on the main thread.
    void handleRecognitionResult(quint64 generation,
                                 const std::expected<SpeechRecognitionUpdate, HandlerError> &result);
    void scheduleListeningTimeoutIfNeeded();
    void scheduleConversationAutoSend(bool isFinal);
    void scheduleSpeechWatchdog(quint64 generation, const QString &text);
    // The waits of the three timers and of the listening restart, with their checks.
    QCoro::Task<void> listeningTimeoutAfter(std::chrono::milliseconds delay, CancelToken token);
    QCoro::Task<void> conversationAutoSendAfter(quint64 sendGeneration, QString transcript,
                                                std::chrono::milliseconds delay, CancelToken token);
    QCoro::Task<void> speechWatchdogAfter(quint64 generation, std::chrono::milliseconds delay, CancelToken token);
    QCoro::Task<void> restartListeningAfter(quint64 generation, std::chrono::milliseconds delay);
    // Sending waits for the recognizer's final result for the whole utterance, up to a limit.
    QCoro::Task<void> sendWithoutFinalTranscriptAfter(quint64 generation, CancelToken token);
    void sendHeardTranscript();
    // Live Talk once the setup check has let it start.
    void beginConversationMode();
    // Reads the voice key, then speaks unless the session `generation` has ended meanwhile.
    QCoro::Task<void> speakReply(quint64 generation, QString text);
    // In Live Talk, a turn that ends without speaking listens again, as a spoken one does
    // once its speech ends.
    void listenAgainAfterSilentTurn();
    // Stop, pause and continue words, which Live Talk sends whatever their length.
    static bool isVoiceCommand(const QString &transcript);

    // ---- Settings and provider tests (AppModelSettings.cpp) ----

    // The one way to the saved chat and voice keys: the key when it was saved for the
    // origin of `baseURL`; a key saved for another address reads as a missing item, one
    // whose address is not known as originUnknown. `caller` says whether the read is the
    // user's own request, which may ask to unlock the keyring again.
    // Questions and swarms ask for the chat key; a reply about to be spoken for the voice key.
    QCoro::Task<std::expected<QString, KeychainError>>
    providerKey(QString baseURL, KeychainService::Caller caller = KeychainService::Caller::user);
    QCoro::Task<std::expected<QString, KeychainError>> voiceKey(QString baseURL, KeychainService::Caller caller);
    // The same with any failure read as no key (one that is not a missing item is logged).
    QCoro::Task<std::optional<QString>> savedProviderKey(QString baseURL, KeychainService::Caller caller);
    QCoro::Task<std::optional<QString>>
    savedVoiceKey(QString baseURL, KeychainService::Caller caller = KeychainService::Caller::background);
    // providerTestStatus for the configuration now chosen: the kept result of its last
    // successful test, else "not tested".
    void showProviderTestStatus();
    void rememberProviderTest(const ProviderConfiguration &tested, const std::optional<QString> &passedStatus);
    // Once the start-up load is done: a notice when the stored settings could not be read.
    void noticeUnreadableSettings();
    // The provider's model list, asked with the field's key when it holds more than white
    // space, else with the saved one as above; a failure is its text with that key redacted.
    QCoro::Task<std::expected<QStringList, QString>> listModels(std::optional<QString> fromField, QString baseURL);
    // The key statuses for a configuration with that address.
    QCoro::Task<QString> providerKeyStatus(QString baseURL);
    QCoro::Task<QString> voiceKeyStatus(QString baseURL);
    // Re-reads a key status after the address changed, unless it changed again meanwhile.
    QCoro::Task<void> updateProviderKeyStatus();
    QCoro::Task<void> updateVoiceKeyStatus();

    // ---- Routines and memory (AppModelRoutines.cpp) ----

    void startRoutineMonitor();
    // The monitor: a check at once, then one every 60 seconds, until cancelled.
    QCoro::Task<void> routineMonitorLoop(CancelToken token);
    void checkDueRoutines();
    // The text is lower-cased by the caller.
    std::optional<AgentRoutine> routineFromRunCommand(const QString &text) const;
    AgentTask routineTask(const AgentRoutine &routine, bool requiresConfirmation) const;
    AgentTask memoryTask(const QString &userText, const QString &text, UserMemoryEntry::Category category) const;
    static QString rememberedText(const QString &text, UserMemoryEntry::Category category);
    void createRoutine(const QString &title, const QString &prompt, AgentRoutine::Schedule schedule);
    QString routineReport() const;
    QCoro::Task<void> runRoutineByID(QUuid id, CancelToken token);

    // ---- Subagent swarm (AppModelSwarm.cpp) ----

    // One specialist's request, built before any is sent.
    struct SwarmWorkItem {
        int index = 0;
        QString systemPrompt;
        QString userPrompt;
    };
    // What one specialist's request gave.
    struct SwarmResult {
        int index = 0;
        bool succeeded = false;
        QString message;
    };
    QCoro::Task<void> runSubagents(QString prompt, CancelToken token);
    // The answers of one swarm, as they finish.
    struct SwarmInbox;
    // One specialist's request, on a copy of the model's HTTP client, which keeps the
    // transport alive should the model go first (libcurl has no per-host limit that would
    // hold any of them back); touches nothing but its inbox.
    static QCoro::Task<void> swarmChild(std::shared_ptr<SwarmInbox> inbox, HttpClient http,
                                        ProviderConfiguration configuration, QString apiKey, SwarmWorkItem item,
                                        QDateTime now, CancelToken token);
    // Moves on with every swarm, so that an older swarm's answers never reach a newer list.
    quint64 m_swarmGeneration = 0;

    // ---- Readiness and diagnostics (AppModelReadiness.cpp) ----

    QList<LaunchReadinessItem> launchReadinessItems() const;
    // Creates the folder (0700) when missing.
    std::expected<QString, FileSystemError> diagnosticsDirectoryURL();
    // Where reports go; empty without a Documents folder.
    QString diagnosticsFolder() const;
    // The names of the reports in it, as a wildcard pattern.
    static QString diagnosticsFilePattern();
    // The report's lines, each a fixed head and a value that is redacted before export.
    struct DiagnosticsLine {
        QString head;
        QString value;
        bool redactsValue = true;
    };
    QList<DiagnosticsLine> diagnosticsLines(const LaunchReadinessSummary &summary) const;
    // The report: every line with the saved secrets replaced, then its value redacted.
    static QString diagnosticsMarkdown(const QList<DiagnosticsLine> &lines, const QStringList &secrets);
    // The saved key values, wherever they are kept; none that cannot be read.
    QCoro::Task<QStringList> savedSecrets();
    QString diagnosticsTimestamp() const;

    // ---- Saving records (AppModelLog.cpp) ----

    // Tells the user once per file and reason that a record could not be saved, and
    // writes it again until it is saved.
    void reportUnsavedRecords();
    // Retries the failed writes, waiting longer each time, until none is left.
    QCoro::Task<void> retryUnsavedRecords(CancelToken token);
    // Takes other users' access away from the folders of the records and reports, and
    // removes what an interrupted write left there.
    void keepRecordsPrivate();
    QSet<QString> m_reportedUnsaved;
    TaskHandle m_unsavedRetryTask;
    bool m_retryingUnsaved = false;

    // ---- Attachments and screen capture (AppModelAttachments.cpp) ----

    QCoro::Task<std::expected<ChatAttachment, TaskError>> captureScreenAttachmentObject();
    ChatAttachment makeAttachment(const QUrl &url) const;
    // An invalid type means none is known.
    static ChatAttachment::Kind attachmentKind(const QMimeType &type, const QUrl &url);
    std::optional<QString> textPreview(const QUrl &url, const QMimeType &type, qint64 byteCount) const;
    std::optional<QString> pdfTextPreview(const QUrl &url, qint64 byteCount) const;
    QString attachmentPromptText(const QString &userText, const QList<ChatAttachment> &attachments) const;
    void attachToLatestUserMessage(const ChatAttachment &attachment);

    // ---- Fields and waits (AppModel.cpp) ----

    // Stores the value and announces the change.
    template <typename T, typename V>
    void assign(Field field, T &member, V &&value)
    {
        member = std::forward<V>(value);
        Q_EMIT changed(field);
    }
    // Announces a change made in place (one element of a list).
    void touch(Field field) { Q_EMIT changed(field); }
    // Announces a change made in place to one message.
    void touchMessage(const QUuid &id, bool textGrew)
    {
        Q_EMIT messageEdited(id, textGrew);
        touch(Field::messages);
    }
    void appendMessage(ChatMessage message);
    // Replaces the message with the same identity; false when there is none.
    bool replaceMessage(const ChatMessage &message);
    void removeMessages(const QUuid &id);

    // Held by a job across its waits: false once the model is going or gone, or the job
    // cancelled. The QPointer alone clears only after every member is destroyed, so a job
    // resumed while a member goes would still find it "alive"; `lifetime` ends first.
    struct JobGuard {
        QPointer<AppModel> model;
        CancelToken token;
        CancelToken lifetime;
        explicit operator bool() const { return model && !lifetime.isCancelled() && !token.isCancelled(); }
    };
    JobGuard guard(CancelToken token = {}) { return {QPointer<AppModel>(this), std::move(token), m_lifetime.token()}; }
    // Cancelled as the model's destructor starts.
    CancelSource m_lifetime;
    // Waits on the clock; false when the wait was cancelled or the model is gone, and the
    // caller then returns without touching the model.
    QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken token);

    // The start-up reads of the keyring: the key statuses, then the connectors' secret
    // flags, each published when its answer comes unless the user changed it meanwhile.
    QCoro::Task<void> readKeyringAtStart();

    // Service references, in the order the composition root builds them.
    ProviderSettingsStore &m_settingsStore;
    VoiceSettingsStore &m_voiceSettingsStore;
    SpeechInputService &m_speechInput;
    SpeechOutputService &m_speechOutput;
    AutomationService &m_automation;
    AgentPlanner &m_planner;
    LogStore &m_logStore;
    TaskHistoryStore &m_taskHistoryStore;
    LaunchAtLoginService &m_launchAtLoginService;
    ModelDiscoveryService &m_modelDiscovery;
    MemoryStore &m_memoryStore;
    WebsiteBuilderService &m_websiteBuilder;
    ComputerControlService &m_computerControl;
    TaskRunnerService &m_taskRunner;
    BrowserUseService &m_browserUse;
    ClipboardService &m_clipboard;
    NoteWriterService &m_noteWriter;
    RoutineStore &m_routineStore;
    RoutineService &m_routineService;
    SubagentCoordinator &m_subagentCoordinator;
    MCPConnectorStore &m_mcpConnectorStore;
    MCPConnectorService &m_mcpConnectorService;
    PromptQueueStore &m_promptQueueStore;
    TavroSkillStore &m_skillStore;
    TavroSkillMatcher &m_skillMatcher;
    SessionArchiveStore &m_sessionArchiveStore;
    SocialConnectorStore &m_socialConnectorStore;
    SocialConnectorService &m_socialConnectorService;
    HttpClient &m_http;
    const AppModelPlatform m_platform;
    // Made by the model itself.
    VoiceTurnSettingsStore m_voiceTurnSettingsStore;

    // Private state.
    TaskHandle m_currentTask;
    TaskHandle m_silenceTask;
    TaskHandle m_listeningTimeoutTask;
    TaskHandle m_statusResetTask;
    TaskHandle m_routineMonitorTask;
    std::optional<QUuid> m_activeTaskHistoryID;
    std::optional<QPointF> m_userControlBaseline;
    std::optional<QDateTime> m_userControlArmedAt;
    QString m_lastConversationSubmittedText;
    quint64 m_conversationSendGeneration = 0;
    quint64 m_listeningSessionGeneration = 0;
    // Whether the listening session's final result has come, and the session whose send
    // waits for it.
    bool m_finalTranscriptHeard = false;
    std::optional<quint64> m_sendAwaitingFinal;
    // The listening session's final result, and the spoken send on its way to submitting;
    // queued spoken requests keep theirs until their turn.
    std::optional<HeardRequest> m_finalHeard;
    std::optional<HeardRequest> m_heardSend;
    QHash<QUuid, HeardRequest> m_heardQueued;
    // The application each queued request goes to, and the one of the request on its way
    // from the queue to planning.
    QHash<QUuid, RunningApplication> m_queuedTargets;
    std::optional<RunningApplication> m_drainedTarget;
    TaskHandle m_focusReturnTask;
    // The memory that the task waiting for Confirm stores.
    struct HeardMemory {
        QUuid task;
        QString text;
        UserMemoryEntry::Category category;
    };
    std::optional<HeardMemory> m_heardMemory;
    // The Live Talk reply spoken last, until the next turn is sent: a turn made of its words
    // is Tavro's own voice that the microphone heard.
    QString m_lastSpokenReply;
    quint64 m_speechSessionGeneration = 0;
    TaskHandle m_speechWatchdogTask;
    bool m_storedStateLoaded = false;
    // The assistant messages that are notices, not answers (see appendNotice).
    QSet<QUuid> m_noticeMessageIDs;
    // Why the folder of the last exported report could not be shown; empty when it was.
    QString m_diagnosticsFolderFailure;

    // Published fields.
    AppStatus m_status = AppStatus::idle;
    QList<ChatMessage> m_messages;
    ProviderConfiguration m_providerConfig;
    QList<ProviderProfile> m_providers;
    VoiceConfiguration m_voiceConfig;
    QList<VoiceProviderProfile> m_voiceProviders;
    QStringList m_availableModels;
    QStringList m_availableVoiceModels;
    QStringList m_availableVoiceIDs;
    QString m_modelRefreshStatus;
    QString m_providerTestStatus;
    QString m_voiceAPIKeyStatus;
    QString m_voiceTestStatus;
    bool m_isRefreshingModels = false;
    bool m_isTestingProvider = false;
    QString m_apiKeyStatus;
    QString m_typedMessage;
    QList<ChatAttachment> m_pendingAttachments;
    bool m_isListening = false;
    bool m_isSpeaking = false;
    bool m_isConversationMode = false;
    VoiceTurnState m_voiceTurnState = VoiceTurnState::idle;
    VoiceTurnSettings m_voiceTurnSettings;
    QList<ConversationTurn> m_voiceSessionTurns;
    bool m_isTaskPaused = false;
    bool m_isTaskStopped = false;
    std::optional<AgentTask> m_pendingConfirmation;
    QList<LocalLogEntry> m_logs;
    QList<TaskHistoryEntry> m_taskHistory;
    QList<UserMemoryEntry> m_memories;
    QString m_memoryDraft;
    UserMemoryEntry::Category m_memoryCategoryDraft = UserMemoryEntry::Category::preferences;
    SafetyMode m_safetyMode = defaultSafetyMode;
    QList<SkillCard> m_skillCards;
    bool m_aiCursorVisible = false;
    QPointF m_aiCursorPosition;
    std::optional<QString> m_currentActivity;
    QString m_permissionMessage;
    QString m_computerControlStatus;
    QString m_activeApplicationName;
    QList<AccessibilityElementSnapshot> m_visibleElements;
    std::optional<QString> m_activeTaskTitle;
    QList<TaskRunStep> m_taskRunSteps;
    std::optional<AgentTask> m_latestPlan;
    QList<BrowserResultCandidate> m_browserCandidates;
    QList<SavedNoteSummary> m_recentNotes;
    bool m_hasCompletedOnboarding = false;
    QList<AgentRoutine> m_routines;
    QString m_routineStatus;
    QList<SubagentProfile> m_subagentProfiles;
    QList<SubagentRun> m_subagentRuns;
    QList<MCPConnectorProfile> m_mcpConnectors;
    QString m_mcpStatusText;
    QList<AgentToolDescriptor> m_agentTools;
    QList<TavroSkill> m_tavroSkills;
    QList<SkillMatch> m_skillMatches;
    QList<PromptQueueEntry> m_queuedPrompts;
    QList<SessionArchiveEntry> m_sessionArchive;
    QString m_sessionSearchQuery;
    QList<SessionSearchResult> m_sessionSearchResults;
    QList<VoiceDiagnosticItem> m_voiceDiagnostics;
    QList<SocialConnectorProfile> m_socialConnectors;
    QString m_socialStatusText;
    std::optional<AdvancedComputerUseReport> m_computerUseReport;
    QString m_shortcutStatus;
    bool m_launchAtLoginEnabled = false;
    QString m_launchAtLoginStatus;
    QString m_microphonePermissionDetail;
    ReadinessItem::State m_microphonePermissionState = ReadinessItem::State::warning;
    QString m_speechPermissionDetail;
    ReadinessItem::State m_speechPermissionState = ReadinessItem::State::warning;
    QString m_screenRecordingPermissionDetail;
    ReadinessItem::State m_screenRecordingPermissionState = ReadinessItem::State::warning;
    QString m_diagnosticsExportStatus;
    QString m_voiceHint;
};

} // namespace tavro
