/*
 * Gives tests a way into AppModel's private members through static functions that keep no state of
 * their own. Some pass a call straight to a private method, some read a member, and the setters
 * come in two kinds. Those that go through assign() name a published field and announce the
 * change, which views need. The others write the member directly and announce nothing, which suits
 * tests that only prepare state for a later call. Pick the setter by that difference, since
 * several members have one of each kind.
 */
#pragma once

#include "AppModel.h"

#include <utility>

namespace tavro::test {

// Reads and sets the model's private state where a test must see it.
struct ModelProbe {
    // Returns a reference into the model, so it shows later changes and ends with the model. Copy
    // the value to compare it before and after a step.
    static const std::optional<QUuid> &activeTaskHistoryID(const AppModel &model)
    {
        return model.m_activeTaskHistoryID;
    }
    static void setActiveTaskHistoryID(AppModel &model, std::optional<QUuid> id)
    {
        // Writes the member alone: no history entry is created or looked up for the id here.
        model.m_activeTaskHistoryID = id;
    }
    // Tells whether the monitor's task holds a job now, not whether any routine is due.
    static bool routineMonitorRuns(const AppModel &model) { return model.m_routineMonitorTask.hasJob(); }

    // Action dispatch and attachments.
    static QCoro::Task<void> execute(AppModel &model, AgentTask task, CancelToken token = {})
    {
        // This is a plain function that hands on the model's own Task, so the caller must await it
        // to see the end of the work, and the model must live until then. The task and token are
        // moved into the call.
        return model.execute(std::move(task), std::move(token));
    }
    static const std::optional<QPointF> &userControlBaseline(const AppModel &model)
    {
        // Also a reference into the model; an empty optional means that no baseline is set.
        return model.m_userControlBaseline;
    }
    // Goes through the model's own method, unlike setMessages(), which replaces the whole list.
    static void appendMessage(AppModel &model, ChatMessage message) { model.appendMessage(std::move(message)); }
    static void setActiveApplicationName(AppModel &model, QString name)
    {
        // A direct write, with no announcement. To have a view notice the new name, use set() with
        // the activeApplicationName field.
        model.m_activeApplicationName = std::move(name);
    }
    static void setComputerControlStatus(AppModel &model, QString status)
    {
        model.m_computerControlStatus = std::move(status);
    }
    // Changes the flag only. It does not go through any stop operation, so a job that is running
    // is not cancelled by this call itself.
    static void setTaskStopped(AppModel &model, bool stopped) { model.m_isTaskStopped = stopped; }
    static void setTaskPaused(AppModel &model, bool paused) { model.m_isTaskPaused = paused; }
    static ChatAttachment makeAttachment(const AppModel &model, const QUrl &url) { return model.makeAttachment(url); }
    static ChatAttachment::Kind attachmentKind(const QMimeType &type, const QUrl &url)
    {
        // A static function of AppModel, so the kind depends on the type and URL given and not on
        // the state of a particular model.
        return AppModel::attachmentKind(type, url);
    }
    static std::optional<QString> textPreview(const AppModel &model, const QUrl &url, const QMimeType &type,
                                              qint64 byteCount)
    {
        // The byte count is the caller's, so a test can try a size limit without making a file of
        // that size. The optional is passed on as it is, so a test can tell an absent preview from
        // an empty text.
        return model.textPreview(url, type, byteCount);
    }
    static QString attachmentPromptText(const AppModel &model, const QString &text,
                                        const QList<ChatAttachment> &attachments)
    {
        return model.attachmentPromptText(text, attachments);
    }
    static void attachToLatestUserMessage(AppModel &model, const ChatAttachment &attachment)
    {
        model.attachToLatestUserMessage(attachment);
    }
    static QCoro::Task<std::expected<ChatAttachment, AppModel::TaskError>> captureScreenAttachmentObject(AppModel &model)
    {
        // A failure comes back as the TaskError in the expected, so a test must check the result
        // before it uses the attachment.
        return model.captureScreenAttachmentObject();
    }

    // Sets a published field as the model's own code does, announcing the change, so a
    // view test can show states that the model's operations would reach:
    //   ModelProbe::set<AppModel::Field::routineStatus>(model, u"Ran Focus."_s);
    template <AppModel::Field F, typename V>
    static void set(AppModel &model, V &&value)
    {
        // F picks both the announced field and the member, so the two can't disagree. V is deduced
        // from the argument instead of the member, and forwarding lets a temporary be moved.
        // field() may be declared further down because member function bodies are compiled with
        // the whole struct known.
        model.assign(F, field<F>(model), std::forward<V>(value));
    }

    // The member behind a published field.
    template <AppModel::Field F>
    static auto &field(AppModel &model)
    {
// Each use adds one branch and ends in an else that the next use continues. The branches must be
// `if constexpr`: the members have different types, and only the branch that is kept takes part in
// deducing the `auto &` return type. With F as Field::messages, the status branch is dropped, the
// second returns m_messages, and the rest, the assertion included, is never instantiated. The
// member's name must be the field's name with m_ in front.
#define TAVRO_PROBE_FIELD(name)                                                                                        \
    if constexpr (F == AppModel::Field::name)                                                                          \
        return model.m_##name;                                                                                         \
    else
        // A new published field needs a line in this list before set() or field() can be used with
        // it. Without one, such a use stops at the assertion that ends the chain, while code that
        // never names the field still compiles. The assertion compares F with itself so that it
        // depends on the template argument and is checked only when its branch is reached.
        TAVRO_PROBE_FIELD(status)
        TAVRO_PROBE_FIELD(messages)
        TAVRO_PROBE_FIELD(providerConfig)
        TAVRO_PROBE_FIELD(providers)
        TAVRO_PROBE_FIELD(voiceConfig)
        TAVRO_PROBE_FIELD(voiceProviders)
        TAVRO_PROBE_FIELD(availableModels)
        TAVRO_PROBE_FIELD(availableVoiceModels)
        TAVRO_PROBE_FIELD(availableVoiceIDs)
        TAVRO_PROBE_FIELD(modelRefreshStatus)
        TAVRO_PROBE_FIELD(providerTestStatus)
        TAVRO_PROBE_FIELD(voiceAPIKeyStatus)
        TAVRO_PROBE_FIELD(voiceTestStatus)
        TAVRO_PROBE_FIELD(isRefreshingModels)
        TAVRO_PROBE_FIELD(isTestingProvider)
        TAVRO_PROBE_FIELD(apiKeyStatus)
        TAVRO_PROBE_FIELD(typedMessage)
        TAVRO_PROBE_FIELD(pendingAttachments)
        TAVRO_PROBE_FIELD(isListening)
        TAVRO_PROBE_FIELD(isSpeaking)
        TAVRO_PROBE_FIELD(isConversationMode)
        TAVRO_PROBE_FIELD(voiceTurnState)
        TAVRO_PROBE_FIELD(voiceTurnSettings)
        TAVRO_PROBE_FIELD(voiceSessionTurns)
        TAVRO_PROBE_FIELD(isTaskPaused)
        TAVRO_PROBE_FIELD(isTaskStopped)
        TAVRO_PROBE_FIELD(pendingConfirmation)
        TAVRO_PROBE_FIELD(logs)
        TAVRO_PROBE_FIELD(taskHistory)
        TAVRO_PROBE_FIELD(memories)
        TAVRO_PROBE_FIELD(memoryDraft)
        TAVRO_PROBE_FIELD(memoryCategoryDraft)
        TAVRO_PROBE_FIELD(safetyMode)
        TAVRO_PROBE_FIELD(skillCards)
        TAVRO_PROBE_FIELD(aiCursorVisible)
        TAVRO_PROBE_FIELD(aiCursorPosition)
        TAVRO_PROBE_FIELD(currentActivity)
        TAVRO_PROBE_FIELD(permissionMessage)
        TAVRO_PROBE_FIELD(computerControlStatus)
        TAVRO_PROBE_FIELD(activeApplicationName)
        TAVRO_PROBE_FIELD(visibleElements)
        TAVRO_PROBE_FIELD(activeTaskTitle)
        TAVRO_PROBE_FIELD(taskRunSteps)
        TAVRO_PROBE_FIELD(latestPlan)
        TAVRO_PROBE_FIELD(browserCandidates)
        TAVRO_PROBE_FIELD(recentNotes)
        TAVRO_PROBE_FIELD(hasCompletedOnboarding)
        TAVRO_PROBE_FIELD(routines)
        TAVRO_PROBE_FIELD(routineStatus)
        TAVRO_PROBE_FIELD(subagentProfiles)
        TAVRO_PROBE_FIELD(subagentRuns)
        TAVRO_PROBE_FIELD(mcpConnectors)
        TAVRO_PROBE_FIELD(mcpStatusText)
        TAVRO_PROBE_FIELD(agentTools)
        TAVRO_PROBE_FIELD(tavroSkills)
        TAVRO_PROBE_FIELD(skillMatches)
        TAVRO_PROBE_FIELD(queuedPrompts)
        TAVRO_PROBE_FIELD(sessionArchive)
        TAVRO_PROBE_FIELD(sessionSearchQuery)
        TAVRO_PROBE_FIELD(sessionSearchResults)
        TAVRO_PROBE_FIELD(voiceDiagnostics)
        TAVRO_PROBE_FIELD(socialConnectors)
        TAVRO_PROBE_FIELD(socialStatusText)
        TAVRO_PROBE_FIELD(computerUseReport)
        TAVRO_PROBE_FIELD(shortcutStatus)
        TAVRO_PROBE_FIELD(launchAtLoginEnabled)
        TAVRO_PROBE_FIELD(launchAtLoginStatus)
        TAVRO_PROBE_FIELD(microphonePermissionDetail)
        TAVRO_PROBE_FIELD(microphonePermissionState)
        TAVRO_PROBE_FIELD(speechPermissionDetail)
        TAVRO_PROBE_FIELD(speechPermissionState)
        TAVRO_PROBE_FIELD(screenRecordingPermissionDetail)
        TAVRO_PROBE_FIELD(screenRecordingPermissionState)
        TAVRO_PROBE_FIELD(diagnosticsExportStatus)
        TAVRO_PROBE_FIELD(voiceHint)
        static_assert(F != F, "a published field without a member");
#undef TAVRO_PROBE_FIELD
    }

    // Published fields that only operations still to be written would set.
    static void setTestingProvider(AppModel &model, bool on)
    {
        // Here and in the setters like it, the field and the member are named separately and must
        // match. A wrong pair of the same type would compile, but would change one value and
        // announce another.
        model.assign(AppModel::Field::isTestingProvider, model.m_isTestingProvider, on);
    }
    static void setRefreshingModels(AppModel &model, bool on)
    {
        // Changes the flag alone; no refresh starts, and the list of models stays as it was.
        model.assign(AppModel::Field::isRefreshingModels, model.m_isRefreshingModels, on);
    }
    static void setProviderTestStatus(AppModel &model, const QString &text)
    {
        model.assign(AppModel::Field::providerTestStatus, model.m_providerTestStatus, text);
    }
    static void setApiKeyStatus(AppModel &model, const QString &text)
    {
        // Sets the text only. The keyring is not touched, so the text may describe a key that
        // isn't stored.
        model.assign(AppModel::Field::apiKeyStatus, model.m_apiKeyStatus, text);
    }
    static void setVoiceAPIKeyStatus(AppModel &model, const QString &text)
    {
        model.assign(AppModel::Field::voiceAPIKeyStatus, model.m_voiceAPIKeyStatus, text);
    }
    static void setVoiceTestStatus(AppModel &model, const QString &text)
    {
        model.assign(AppModel::Field::voiceTestStatus, model.m_voiceTestStatus, text);
    }
    static void setAvailableVoiceIDs(AppModel &model, const QStringList &ids)
    {
        model.assign(AppModel::Field::availableVoiceIDs, model.m_availableVoiceIDs, ids);
    }
    static void setVisibleElements(AppModel &model, const QList<AccessibilityElementSnapshot> &elements)
    {
        // Puts the given snapshots in place of the whole list, so an empty list clears it.
        model.assign(AppModel::Field::visibleElements, model.m_visibleElements, elements);
    }
    static void setMemories(AppModel &model, const QList<UserMemoryEntry> &memories)
    {
        model.assign(AppModel::Field::memories, model.m_memories, memories);
    }
    static void setLaunchAtLogin(AppModel &model, bool enabled, const QString &status)
    {
        // Flag and text are two fields and are announced one after the other, the flag first.
        // Nothing here keeps the text in line with the flag; the caller chooses both. The overload
        // with two arguments further down writes the flag without an announcement and leaves the
        // text alone.
        model.assign(AppModel::Field::launchAtLoginEnabled, model.m_launchAtLoginEnabled, enabled);
        model.assign(AppModel::Field::launchAtLoginStatus, model.m_launchAtLoginStatus, status);
    }
    // Routines, swarm, connectors and readiness.
    static void checkDueRoutines(AppModel &model) { model.checkDueRoutines(); }
    static std::optional<AgentRoutine> routineFromRunCommand(const AppModel &model, const QString &text)
    {
        // An empty optional means that the model found no routine for the text. The model is const
        // here, so asking does not run anything.
        return model.routineFromRunCommand(text);
    }
    static AgentTask routineTask(const AppModel &model, const AgentRoutine &routine, bool requiresConfirmation)
    {
        // Only makes the task, for a test to inspect or to hand to execute() itself.
        return model.routineTask(routine, requiresConfirmation);
    }
    static void createRoutine(AppModel &model, const QString &title, const QString &prompt,
                              AgentRoutine::Schedule schedule)
    {
        model.createRoutine(title, prompt, schedule);
    }
    static QString routineReport(const AppModel &model) { return model.routineReport(); }
    static void drainPromptQueueSoon(AppModel &model) { model.drainPromptQueueSoon(); }
    // Replaces the list in memory without an announcement and without writing to the routine
    // store, which keeps what it had. This lets a test put a routine in a chosen state, for
    // example with a due time in the past, before it calls checkDueRoutines().
    static void setRoutines(AppModel &model, QList<AgentRoutine> routines) { model.m_routines = std::move(routines); }
    // The second argument is left at its default value, so a test can't cancel the run through
    // this call; runSubagents() below takes a token for that.
    static QCoro::Task<void> runRoutineByID(AppModel &model, QUuid id) { return model.runRoutineByID(id, {}); }
    static QCoro::Task<void> runSubagents(AppModel &model, QString prompt, CancelToken token)
    {
        return model.runSubagents(std::move(prompt), std::move(token));
    }
    // Can be used after a step to see whether the model has a current task, separate from the
    // stopped and paused flags, which the setters here can change without touching the job.
    static bool currentTaskRuns(const AppModel &model) { return model.m_currentTask.hasJob(); }
    static void setStopped(AppModel &model, bool stopped) { model.m_isTaskStopped = stopped; }
    static void setSkillMatches(AppModel &model, QList<SkillMatch> matches) { model.m_skillMatches = std::move(matches); }
    static void setPermissionStates(AppModel &model, ReadinessItem::State state)
    {
        // All three permissions get the same state, so a mixed case needs set() on the single
        // fields. The detail texts are left as they are, and nothing is announced.
        model.m_microphonePermissionState = state;
        model.m_speechPermissionState = state;
        model.m_screenRecordingPermissionState = state;
    }
    static void setLaunchAtLogin(AppModel &model, bool enabled) { model.m_launchAtLoginEnabled = enabled; }
    // Neither announced nor stored. setSafetyModeField() below makes the same change through
    // assign(), for tests with a view that has to follow it.
    static void setSafetyMode(AppModel &model, SafetyMode mode) { model.m_safetyMode = mode; }
    static void setTaskHistory(AppModel &model, QList<TaskHistoryEntry> entries)
    {
        // Only the model's list changes; the history file behind the task history store is not
        // written.
        model.m_taskHistory = std::move(entries);
    }
    static void setLogs(AppModel &model, QList<LocalLogEntry> entries) { model.m_logs = std::move(entries); }
    // The report as exported, with no saved secret to replace.
    static QString diagnosticsMarkdown(const AppModel &model)
    {
        // The calls nest: the readiness items feed the report lines, and the static function turns
        // the lines into Markdown. Everything is worked out at the time of the call, so set up the
        // model's state first.
        return AppModel::diagnosticsMarkdown(model.diagnosticsLines(model.launchReadiness()), {});
    }
    static void setAICursor(AppModel &model, bool visible, QPointF position)
    {
        // The position goes first, so whoever reacts to the cursor becoming visible finds it
        // already at its new place.
        model.assign(AppModel::Field::aiCursorPosition, model.m_aiCursorPosition, position);
        model.assign(AppModel::Field::aiCursorVisible, model.m_aiCursorVisible, visible);
    }
    static void setStatus(AppModel &model, AppStatus status)
    {
        model.assign(AppModel::Field::status, model.m_status, status);
    }
    static void setPendingConfirmation(AppModel &model, std::optional<AgentTask> task)
    {
        // An empty optional takes the pending task away. Giving or clearing one here neither
        // approves nor refuses it, so no action runs from this call itself.
        model.assign(AppModel::Field::pendingConfirmation, model.m_pendingConfirmation, std::move(task));
    }
    // Publish a field as the model's own operations would, for the views under test.
    static void setMessages(AppModel &model, QList<ChatMessage> messages)
    {
        // The list is taken by value and moved on, so a caller that passes a temporary pays for no
        // copy.
        model.assign(AppModel::Field::messages, model.m_messages, std::move(messages));
    }
    static void setPendingAttachments(AppModel &model, QList<ChatAttachment> attachments)
    {
        model.assign(AppModel::Field::pendingAttachments, model.m_pendingAttachments, std::move(attachments));
    }
    static void setVoiceActivity(AppModel &model, bool conversation, bool listening, bool speaking)
    {
        // Three separate announcements, in this order. Going from listening to speaking passes
        // through a moment when both flags are false, so a view under test must cope with the
        // states in between. The flags are not checked against each other, and voiceTurnState is
        // left alone; set that with setVoiceTurnState().
        model.assign(AppModel::Field::isConversationMode, model.m_isConversationMode, conversation);
        model.assign(AppModel::Field::isListening, model.m_isListening, listening);
        model.assign(AppModel::Field::isSpeaking, model.m_isSpeaking, speaking);
    }
    // The voice session's private state and steps.
    static void beginConversationMode(AppModel &model) { model.beginConversationMode(); }
    // The second argument is fixed at true, so tests that come through here cover only that case
    // of speakAssistantIfNeeded().
    static void speakAssistant(AppModel &model, const QString &text) { model.speakAssistantIfNeeded(text, true); }
    static void stopSpeaking(AppModel &model) { model.stopSpeaking(); }
    static void rememberVoiceTurn(AppModel &model, ConversationTurn::Role role, const QString &text)
    {
        // The last argument is fixed at false here as well. Note that the role comes before the
        // text.
        model.rememberVoiceTurn(role, text, false);
    }
    // The three generation numbers are returned by value, so a test can keep one and compare it
    // after a step to see whether a new session or send has begun. Compare for a difference, not
    // for a fixed number.
    static quint64 listeningGeneration(const AppModel &model) { return model.m_listeningSessionGeneration; }
    static quint64 speechGeneration(const AppModel &model) { return model.m_speechSessionGeneration; }
    static quint64 sendGeneration(const AppModel &model) { return model.m_conversationSendGeneration; }
    static const QString &lastConversationSubmittedText(const AppModel &model)
    {
        return model.m_lastConversationSubmittedText;
    }
    // The automatic send hangs on m_silenceTask, so this is true while that task has a job. The
    // two checks below do the same for the listening timeout and the speech watchdog, so a test
    // can see that a timer is armed without waiting for it to run out.
    static bool autoSendArmed(const AppModel &model) { return model.m_silenceTask.hasJob(); }
    static bool listeningTimeoutArmed(const AppModel &model) { return model.m_listeningTimeoutTask.hasJob(); }
    static bool speechWatchdogArmed(const AppModel &model) { return model.m_speechWatchdogTask.hasJob(); }
    static void setListening(AppModel &model, bool listening)
    {
        // Sets and announces the flag without starting a recognizer or arming the listening
        // timeout.
        model.assign(AppModel::Field::isListening, model.m_isListening, listening);
    }
    static void setConversationMode(AppModel &model, bool on)
    {
        // Only the published flag changes. Use beginConversationMode() when the test needs the
        // steps the model itself takes on entering the mode.
        model.assign(AppModel::Field::isConversationMode, model.m_isConversationMode, on);
    }
    static void setVoiceTurnState(AppModel &model, VoiceTurnState state)
    {
        model.assign(AppModel::Field::voiceTurnState, model.m_voiceTurnState, state);
    }
    static void setSafetyModeField(AppModel &model, SafetyMode mode)
    {
        model.assign(AppModel::Field::safetyMode, model.m_safetyMode, mode);
    }
};


} // namespace tavro::test
