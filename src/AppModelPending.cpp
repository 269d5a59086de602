/*
 * Gives the AppModel operations declared for later areas a body that can be linked and called.
 * Each one logs a warning with its own name and changes no model state. Operations that return
 * something then hand back a neutral value: an empty string or list, no value, a fixed enumerator
 * or an error. Callers therefore carry on down the path for "nothing found" or "failed" instead of
 * crashing. The coroutines finish without waiting on anything, so awaiting one resumes the caller
 * with that result.
 */
#include "AppModel.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

// The operations whose areas are still to be written. Each only says so; none acts. Every
// area moves its operations out of this file as it is written.
namespace tavro {

namespace {
// Has a category of its own, so a logging rule for tavro.model can filter these warnings without
// touching the lines of tavro.log.
Q_LOGGING_CATEGORY(lcModel, "tavro.model")

void notBuilt(const char *name)
{
    // The name goes in as an argument, not as the format string, so a percent sign in it would be
    // printed as it stands.
    qCWarning(lcModel, "%s is not built yet", name);
}

// Logs the warning and builds the error in one call, so operations that fail with a TaskError need
// no notBuilt() of their own. For "resolveNote" the message reads "resolveNote is not built yet."
// with code 1.
AppModelError notBuiltError(const char *name)
{
    notBuilt(name);
    // fromLatin1 suits the plain ASCII literals passed in; a name with other characters would need
    // another conversion.
    return {u"TavroAgent.Model"_s, 1, QString::fromLatin1(name) + u" is not built yet."_s};
}
} // namespace

// ---- Conversation ----

void AppModel::submitUserText(const QString &, const QList<ChatAttachment> &)
{
    notBuilt("submitUserText");
}

void AppModel::sendTypedMessage()
{
    notBuilt("sendTypedMessage");
}

void AppModel::appendAssistant(const QString &, bool)
{
    notBuilt("appendAssistant");
}

void AppModel::removeQueuedPrompt(const PromptQueueEntry &)
{
    notBuilt("removeQueuedPrompt");
}

void AppModel::promoteQueuedPrompt(const PromptQueueEntry &)
{
    notBuilt("promoteQueuedPrompt");
}

void AppModel::searchSessions()
{
    notBuilt("searchSessions");
}

void AppModel::continueFromSearchResult(const SessionSearchResult &)
{
    notBuilt("continueFromSearchResult");
}

QString AppModel::friendlyAIError(const QString &)
{
    notBuilt("friendlyAIError");
    // A null QString, for which isEmpty() is true. It compares equal to an empty string, so
    // callers need no separate check for null.
    return {};
}

void AppModel::enqueuePrompt(const QString &, const QList<ChatAttachment> &)
{
    notBuilt("enqueuePrompt");
}

void AppModel::archiveMessage(ChatMessage::Role, const QString &, const QList<ChatAttachment> &)
{
    notBuilt("archiveMessage");
}

void AppModel::drainPromptQueueSoon()
{
    notBuilt("drainPromptQueueSoon");
}

// A QCoro task starts running when it is called, so the warning is logged at the call even if the
// returned task is not awaited.
QCoro::Task<void> AppModel::drainPromptQueueAfterDelay()
{
    notBuilt("drainPromptQueueAfterDelay");
    // This statement is what makes the body a coroutine. Without it the function would be an
    // ordinary one that ends without returning its Task, which is undefined behaviour.
    co_return;
}

// Arguments come by value here: a coroutine's frame keeps its own copies, while a reference could
// outlive the caller's object once the body suspends.
QCoro::Task<void> AppModel::askAI(QString, QList<ChatAttachment>, CancelToken)
{
    notBuilt("askAI");
    co_return;
}

// The failure arrives as a value after co_await, not as an exception, so the caller has to test
// the result before it reads a response.
QCoro::Task<std::expected<AppModel::StreamingAIResponse, ChatClientError>>
AppModel::askAIStreaming(OpenAICompatibleClient, QList<ChatMessage>, bool, CancelToken)
{
    notBuilt("askAIStreaming");
    // The error type here is ChatClientError, so notBuiltError() does not fit: the text is wrapped
    // as a provider error and the warning is logged separately.
    co_return std::unexpected(ChatClientError(AIClientError::providerError(u"askAIStreaming is not built yet."_s)));
}

void AppModel::completeStreamedAssistant(const QString &, const std::optional<QUuid> &, bool)
{
    notBuilt("completeStreamedAssistant");
}

// ---- Task pipeline ----

void AppModel::confirmPendingTask()
{
    notBuilt("confirmPendingTask");
}

void AppModel::cancelPendingTask()
{
    notBuilt("cancelPendingTask");
}

void AppModel::stopAll()
{
    notBuilt("stopAll");
}

void AppModel::pauseTask()
{
    notBuilt("pauseTask");
}

void AppModel::resumeTask()
{
    notBuilt("resumeTask");
}

void AppModel::pauseIfUserMovedMouse()
{
    notBuilt("pauseIfUserMovedMouse");
}

// Answers false whatever the text, "stop" included, so a caller that branches on it goes on to
// handle the words as an ordinary request.
bool AppModel::isStopCommand(const QString &)
{
    notBuilt("isStopCommand");
    return false;
}

bool AppModel::isPauseCommand(const QString &)
{
    notBuilt("isPauseCommand");
    return false;
}

// The empty preview leaves out even the task's explanation, so text put together around it shows
// just the caller's own part.
QString AppModel::actionPreview(const AgentTask &)
{
    notBuilt("actionPreview");
    return {};
}

QCoro::Task<void> AppModel::handleUserText(QString, QList<ChatAttachment>, CancelToken)
{
    notBuilt("handleUserText");
    co_return;
}

void AppModel::recordTaskPlanned(const AgentTask &)
{
    notBuilt("recordTaskPlanned");
}

void AppModel::updateActiveTaskHistory(TaskHistoryEntry::State, const QString &)
{
    notBuilt("updateActiveTaskHistory");
}

void AppModel::updateTaskStep(qsizetype, TaskRunStep::State, const QString &)
{
    notBuilt("updateTaskStep");
}

void AppModel::markUnfinishedTaskSteps(TaskRunStep::State, const QString &)
{
    notBuilt("markUnfinishedTaskSteps");
}

QCoro::Task<void> AppModel::animateAICursor(int, CancelToken)
{
    notBuilt("animateAICursor");
    co_return;
}

void AppModel::complete(const QString &, bool)
{
    notBuilt("complete");
}

void AppModel::fail(const QString &)
{
    notBuilt("fail");
}

QCoro::Task<void> AppModel::failComputerControl(TaskError, QString)
{
    notBuilt("failComputerControl");
    co_return;
}

// With or without an index or a kind the outcome is the same error, and no candidate list is read
// or filled on the way.
QCoro::Task<std::expected<BrowserResultCandidate, AppModel::TaskError>>
AppModel::resolveBrowserCandidate(std::optional<int>, std::optional<QString>, CancelToken)
{
    // notBuiltError() logs as well, so a notBuilt() call beside it would write the same warning
    // twice.
    co_return std::unexpected(TaskError(notBuiltError("resolveBrowserCandidate")));
}

QCoro::Task<void> AppModel::waitForUserToFocusTarget(int, QString, CancelToken)
{
    notBuilt("waitForUserToFocusTarget");
    co_return;
}

std::expected<SavedNoteSummary, AppModel::TaskError> AppModel::resolveNote(std::optional<int>)
{
    // The same error as in resolveBrowserCandidate(), but with a plain return: this operation is
    // no coroutine, and the caller has the result at once.
    return std::unexpected(TaskError(notBuiltError("resolveNote")));
}

void AppModel::scheduleStatusReset(std::chrono::milliseconds)
{
    notBuilt("scheduleStatusReset");
}

QCoro::Task<void> AppModel::resetStatusAfter(std::chrono::milliseconds, CancelToken)
{
    notBuilt("resetStatusAfter");
    co_return;
}

// False for every error, so a caller choosing between permission help and a general failure takes
// the general one.
bool AppModel::isAccessibilityPermissionError(const TaskError &)
{
    notBuilt("isAccessibilityPermissionError");
    return false;
}

// False for every kind of action, which tells the caller that no cursor is to be shown for it.
bool AppModel::showsAICursor(const AgentAction &)
{
    notBuilt("showsAICursor");
    return false;
}

// ---- Action dispatch ----

QCoro::Task<void> AppModel::execute(AgentTask, CancelToken)
{
    notBuilt("execute");
    co_return;
}

// ---- Voice session ----

void AppModel::startListening()
{
    notBuilt("startListening");
}

void AppModel::stopListeningAndSend()
{
    notBuilt("stopListeningAndSend");
}

void AppModel::toggleDictation()
{
    notBuilt("toggleDictation");
}

void AppModel::startConversationMode()
{
    notBuilt("startConversationMode");
}

void AppModel::stopConversationMode()
{
    notBuilt("stopConversationMode");
}

QString AppModel::permissionGuidance(const SpeechInputService::AuthorizationSnapshot &)
{
    notBuilt("permissionGuidance");
    return {};
}

void AppModel::stopSpeaking()
{
    notBuilt("stopSpeaking");
}

void AppModel::rememberVoiceTurn(ConversationTurn::Role, const QString &, bool)
{
    notBuilt("rememberVoiceTurn");
}

void AppModel::speakAssistantIfNeeded(const QString &, bool)
{
    notBuilt("speakAssistantIfNeeded");
}

quint64 AppModel::beginSpeechSession(const QString &, const QString &)
{
    notBuilt("beginSpeechSession");
    // Returns the current number without raising it, so the caller gets the same number as before
    // the call. This is the one place in these bodies that reads a member of the model.
    return m_speechSessionGeneration;
}

void AppModel::finishSpeechSession(quint64, bool)
{
    notBuilt("finishSpeechSession");
}

void AppModel::invalidateSpeechSession()
{
    notBuilt("invalidateSpeechSession");
}

void AppModel::handleListeningFailure(const QString &)
{
    notBuilt("handleListeningFailure");
}

void AppModel::handleRecognitionResult(quint64, const std::expected<SpeechRecognitionUpdate, HandlerError> &)
{
    notBuilt("handleRecognitionResult");
}

void AppModel::scheduleListeningTimeoutIfNeeded()
{
    notBuilt("scheduleListeningTimeoutIfNeeded");
}

void AppModel::scheduleConversationAutoSend(bool)
{
    notBuilt("scheduleConversationAutoSend");
}

void AppModel::scheduleSpeechWatchdog(quint64, const QString &)
{
    notBuilt("scheduleSpeechWatchdog");
}

// Neither the delay nor the token is used: the task is finished by the time the call returns, so
// nothing is left for a cancel to stop.
QCoro::Task<void> AppModel::listeningTimeoutAfter(std::chrono::milliseconds, CancelToken)
{
    notBuilt("listeningTimeoutAfter");
    co_return;
}

// The text is a QString by value for the same reason as in askAI(): a delayed body may run on
// after the caller's string is gone.
QCoro::Task<void> AppModel::conversationAutoSendAfter(quint64, QString, std::chrono::milliseconds, CancelToken)
{
    notBuilt("conversationAutoSendAfter");
    co_return;
}

QCoro::Task<void> AppModel::speechWatchdogAfter(quint64, std::chrono::milliseconds, CancelToken)
{
    notBuilt("speechWatchdogAfter");
    co_return;
}

QCoro::Task<void> AppModel::restartListeningAfter(quint64, std::chrono::milliseconds)
{
    notBuilt("restartListeningAfter");
    co_return;
}

// ---- Settings and provider tests ----

QCoro::Task<void> AppModel::saveProviderSettings(ProviderConfiguration, QString)
{
    notBuilt("saveProviderSettings");
    co_return;
}

QCoro::Task<void> AppModel::testProviderConnection(std::optional<QString>)
{
    notBuilt("testProviderConnection");
    co_return;
}

QCoro::Task<void> AppModel::refreshModels(std::optional<QString>)
{
    notBuilt("refreshModels");
    co_return;
}

void AppModel::applyProviderSelection(const ProviderProfile &)
{
    notBuilt("applyProviderSelection");
}

void AppModel::applyVoiceProviderSelection(const VoiceProviderProfile &)
{
    notBuilt("applyVoiceProviderSelection");
}

// Nothing is stored and no result says so: the task returns void, so the logged warning is the one
// sign that the settings passed in were not kept.
QCoro::Task<void> AppModel::saveVoiceSettings(VoiceConfiguration, QString)
{
    notBuilt("saveVoiceSettings");
    co_return;
}

QCoro::Task<void> AppModel::testVoice(std::optional<QString>)
{
    notBuilt("testVoice");
    co_return;
}

QString AppModel::displayNameForVoiceID(const QString &) const
{
    notBuilt("displayNameForVoiceID");
    // Gives an empty name rather than the ID, so a caller that wants to show something must fall
    // back to the ID itself.
    return {};
}

void AppModel::setSafetyMode(SafetyMode)
{
    notBuilt("setSafetyMode");
}

void AppModel::setLaunchAtLogin(bool)
{
    notBuilt("setLaunchAtLogin");
}

// ---- Routines and memory ----

void AppModel::runRoutine(const AgentRoutine &, bool)
{
    notBuilt("runRoutine");
}

void AppModel::toggleRoutine(const AgentRoutine &)
{
    notBuilt("toggleRoutine");
}

void AppModel::remember(const QString &, UserMemoryEntry::Category)
{
    notBuilt("remember");
}

void AppModel::rememberDraft()
{
    notBuilt("rememberDraft");
}

void AppModel::updateMemory(const UserMemoryEntry &, const QString &, UserMemoryEntry::Category)
{
    notBuilt("updateMemory");
}

void AppModel::deleteMemory(const UserMemoryEntry &)
{
    notBuilt("deleteMemory");
}

bool AppModel::looksLikeSensitiveMemory(const QString &)
{
    notBuilt("looksLikeSensitiveMemory");
    return false;
}

std::optional<qint64> AppModel::firstNumber(QStringView)
{
    notBuilt("firstNumber");
    // No value is distinct from zero: a caller that tests has_value() does not mistake this for
    // the number 0 in the text.
    return std::nullopt;
}

void AppModel::checkDueRoutines()
{
    notBuilt("checkDueRoutines");
}

std::optional<AgentRoutine> AppModel::routineFromRunCommand(const QString &) const
{
    notBuilt("routineFromRunCommand");
    // No value means that the words name no routine, so the caller goes on to treat them as
    // something else.
    return std::nullopt;
}

AgentTask AppModel::routineTask(const AgentRoutine &, bool) const
{
    notBuilt("routineTask");
    // A value-initialised task: its fields hold the defaults of AgentTask and nothing from the
    // routine passed in.
    return {};
}

void AppModel::createRoutine(const QString &, const QString &, AgentRoutine::Schedule)
{
    notBuilt("createRoutine");
}

QString AppModel::routineReport() const
{
    notBuilt("routineReport");
    return {};
}

QCoro::Task<void> AppModel::runRoutineByID(QUuid, CancelToken)
{
    notBuilt("runRoutineByID");
    co_return;
}

// ---- Subagent swarm and connectors ----

void AppModel::toggleMCPConnector(const MCPConnectorProfile &)
{
    notBuilt("toggleMCPConnector");
}

void AppModel::checkMCPConnector(const MCPConnectorProfile &)
{
    notBuilt("checkMCPConnector");
}

void AppModel::toggleSocialConnector(const SocialConnectorProfile &)
{
    notBuilt("toggleSocialConnector");
}

QCoro::Task<void> AppModel::updateSocialConnector(SocialConnectorProfile, QString, QString, QString)
{
    notBuilt("updateSocialConnector");
    co_return;
}

QCoro::Task<void> AppModel::runSubagents(QString, CancelToken)
{
    notBuilt("runSubagents");
    co_return;
}

// ---- Readiness and diagnostics ----

QList<ReadinessItem> AppModel::readinessItems() const
{
    notBuilt("readinessItems");
    return {};
}

bool AppModel::setupNeedsAttention() const
{
    notBuilt("setupNeedsAttention");
    // The one flag here that answers true: it makes the caller ask for attention to the setup,
    // where false would report a setup that nobody has checked.
    return true;
}

LaunchReadinessSummary AppModel::launchReadiness() const
{
    notBuilt("launchReadiness");
    // A summary with its default fields, built without calling launchReadinessItems(), so the two
    // do not depend on each other here.
    return {};
}

QList<LaunchReadinessItem> AppModel::launchReadinessItems() const
{
    notBuilt("launchReadinessItems");
    return {};
}

QString AppModel::launchReadinessChatSummary() const
{
    notBuilt("launchReadinessChatSummary");
    return {};
}

void AppModel::requestMicrophonePermission()
{
    notBuilt("requestMicrophonePermission");
}

void AppModel::requestSpeechPermission()
{
    notBuilt("requestSpeechPermission");
}

void AppModel::deleteMemoryAndLogs()
{
    notBuilt("deleteMemoryAndLogs");
}

std::optional<QString> AppModel::exportDiagnosticsReport()
{
    notBuilt("exportDiagnosticsReport");
    // No value stands for no report: no path is made up, and no file is written.
    return std::nullopt;
}

QString AppModel::redacted(const QString &)
{
    // Nothing unredacted may leave here while the rule is missing.
    notBuilt("redacted");
    // The same text whatever comes in: "abc" and an empty string both give "[redacted]", so the
    // result says nothing about the input, not even its length.
    return u"[redacted]"_s;
}

std::expected<QString, FileSystemError> AppModel::diagnosticsDirectoryURL()
{
    notBuilt("diagnosticsDirectoryURL");
    // The path stays empty because no folder has been chosen or created; the reason is carried in
    // the last field.
    return std::unexpected(FileSystemError{FileSystemError::Kind::fileWriteUnknown, {}, u"not built yet"_s});
}

QString AppModel::diagnosticsMarkdown(const LaunchReadinessSummary &) const
{
    notBuilt("diagnosticsMarkdown");
    return {};
}

QString AppModel::diagnosticsTimestamp() const
{
    notBuilt("diagnosticsTimestamp");
    return {};
}

// ---- Attachments and screen capture ----

QCoro::Task<void> AppModel::chooseAttachments()
{
    notBuilt("chooseAttachments");
    co_return;
}

QCoro::Task<void> AppModel::addAttachments(QList<QUrl>)
{
    notBuilt("addAttachments");
    co_return;
}

QCoro::Task<void> AppModel::captureScreenAttachment()
{
    notBuilt("captureScreenAttachment");
    co_return;
}

QList<ChatAttachment> AppModel::normalizedAttachments(const QList<ChatAttachment> &)
{
    notBuilt("normalizedAttachments");
    // Returns an empty list, not the one passed in, so a caller that replaces its list with the
    // result ends up with no attachments.
    return {};
}

QCoro::Task<std::expected<ChatAttachment, AppModel::TaskError>> AppModel::captureScreenAttachmentObject()
{
    co_return std::unexpected(TaskError(notBuiltError("captureScreenAttachmentObject")));
}

ChatAttachment AppModel::makeAttachment(const QUrl &) const
{
    notBuilt("makeAttachment");
    // The URL is not opened or inspected; the attachment holds just the defaults of its type.
    return {};
}

ChatAttachment::Kind AppModel::attachmentKind(const QMimeType &, const QUrl &)
{
    notBuilt("attachmentKind");
    // The general kind, chosen without looking at the MIME type or the URL, so an image and a text
    // file are both classed as a file.
    return ChatAttachment::Kind::file;
}

std::optional<QString> AppModel::textPreview(const QUrl &, const QMimeType &, qint64) const
{
    notBuilt("textPreview");
    // No value means no preview, which differs from an empty string, the preview an empty file
    // could have.
    return std::nullopt;
}

std::optional<QString> AppModel::pdfTextPreview(const QUrl &, qint64) const
{
    notBuilt("pdfTextPreview");
    return std::nullopt;
}

QString AppModel::attachmentPromptText(const QString &, const QList<ChatAttachment> &) const
{
    notBuilt("attachmentPromptText");
    // Leaves out the user's own text too. A caller that looks for that text at the start, as
    // handleUserText() does, finds no attachment notes in it.
    return {};
}

void AppModel::attachToLatestUserMessage(const ChatAttachment &)
{
    notBuilt("attachToLatestUserMessage");
}

} // namespace tavro
