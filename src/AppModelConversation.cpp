/*
 * Carries a user's request from text to answer. submitUserText sorts out commands, memories and
 * routines, queues the request while a task is busy, or else starts it as the current task. askAI
 * builds the request to the provider, askAIStreaming lets the reply grow in one chat message, and
 * completeStreamedAssistant settles it and wakes the queue, whose next prompt re-enters through
 * submitUserText. Code that resumes after a wait has to ask its guard before it touches the model
 * again. What belongs to a queued prompt beside its text is held in m_heardQueued and
 * m_queuedTargets under the prompt's id.
 */
#include "AppModel.h"
#include "AppModelTaskHalt.h"

#include "core/Clock.h"
#include "core/TextUtils.h"
#include "core/WorkerCall.h"
#include "models/StoredText.h"
#include "services/KeychainService.h"
#include "services/PromptQueueStore.h"
#include "services/ProviderSettingsStore.h"
#include "services/SessionArchiveStore.h"
#include "services/TavroSkillMatcher.h"
#include "services/VoicePromptBuilder.h"

#include <QLoggingCategory>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcConversation, "tavro.conversation")

const QString kMissingKeyText = u"Your API key is missing. Open Settings in the main window, choose a provider, "
                                "paste the API key, then press Save and Test."_s;
// Written by continueFromSearchResult and recognised by isContinuationRequest, so both must go on
// using this one constant.
const QString kContinuePrefix = u"Continue from this previous "_s;
const QString kCutOffNote = u"(The reply was cut off.)"_s;
const QString kRejectedKeyText =
    u"The provider rejected the API key. Open Settings, paste a fresh key, then press Save and Test."_s;
constexpr auto kDrainDelay = 450ms;
constexpr auto kAnswerResetDelay = 4000ms;

bool isBlank(QChar c)
{
    return text::isWhitespace(c.unicode());
}

QString keychainFailureText(const KeychainError &error)
{
    // A key that is simply not there gets instructions for entering one; other failures are
    // described from the error itself.
    if (error.kind == KeychainError::Kind::missingItem)
        return kMissingKeyText;
    return apiKeyReadFailureText(error);
}
} // namespace

const QStringList &AppModel::memoryCommandWords()
{
    static const QStringList words{u"remember that"_s, u"remember"_s};
    return words;
}

// The order of the tests matters. Stop, pause and resume come first so that they act while a task
// runs; memories and routines come before the busy check; what is left is queued or becomes the
// new current task.
void AppModel::submitUserText(const QString &rawText, const QList<ChatAttachment> &attachments)
{
    stopSpeaking();
    m_statusResetTask.cancel();

    QString text = text::trimmed(rawText);
    const std::optional<HeardRequest> heard = takeHeardSend(text);
    // Taken and cleared in one step, so a target left by the queue serves this one submission and
    // cannot reach a later one, even if a command returns early.
    const std::optional<RunningApplication> target = std::exchange(m_drainedTarget, std::nullopt);
    // An empty text stands for attachments sent without words: one gives "Review the attached
    // file.", two give "Review the attached files."
    if (text.isEmpty())
        text = u"Review the attached file"_s + (attachments.size() == 1 ? u""_s : u"s"_s) + u"."_s;
    const QString lowered = text::lowered(text);

    if (isStopCommand(lowered)) {
        stopAll();
        return;
    }
    if (isPauseCommand(lowered)) {
        pauseTask();
        return;
    }
    if (isResumeCommand(lowered)) {
        resumeTask();
        return;
    }
    // Archived text is context for an answer: its words run no command.
    if (!isContinuationRequest(text)) {
        if (lowered.contains(u"remember "_s) || lowered.startsWith(u"remember"_s)) {
            QString memory = text;
            for (const QString &word : memoryCommandWords())
                memory.remove(word, Qt::CaseInsensitive);
            memory = text::trimmed(memory);
            if (!memory.isEmpty()) {
                // Words misheard are not stored unasked; what would be refused anyway is refused now.
                if (heard && !heard->nearlyCertain && !looksLikeSensitiveMemory(memory)) {
                    // While a task is busy the question about an uncertain memory waits in the
                    // queue. The prompt comes back through here with its heard record and is then
                    // offered.
                    if (m_status == AppStatus::thinking || m_status == AppStatus::working) {
                        enqueuePrompt(text, attachments);
                        // Relies on enqueuePrompt having just appended the entry at the end of the
                        // queue.
                        m_heardQueued.insert(m_queuedPrompts.last().id, *heard);
                    } else {
                        offerHeardMemory(memory, m_memoryCategoryDraft, *heard);
                    }
                    return;
                }
                remember(memory, m_memoryCategoryDraft);
                listenAgainAfterSilentTurn();
                return;
            }
        }
        // Unlike an uncertain memory, a routine is offered or run here without regard to a busy
        // status.
        if (const std::optional<AgentRoutine> routine = routineFromRunCommand(lowered)) {
            if (heard && !heard->nearlyCertain)
                offerHeardRoutine(*routine, *heard);
            else
                runRoutine(*routine, false);
            return;
        }
    }
    if (m_status == AppStatus::thinking || m_status == AppStatus::working) {
        enqueuePrompt(text, attachments);
        if (heard)
            m_heardQueued.insert(m_queuedPrompts.last().id, *heard);
        // Asked while the task runs, so from where that task works: by its turn the window
        // under the pointer may hold the keyboard.
        if (const auto &running = m_computerControl.heldTarget())
            m_queuedTargets.insert(m_queuedPrompts.last().id, *running);
        return;
    }

    // From here the request is a new task, so what the last one left behind, an open confirmation
    // or a stop or pause flag, is cleared before it starts.
    assign(Field::pendingConfirmation, m_pendingConfirmation, std::nullopt);
    assign(Field::isTaskStopped, m_isTaskStopped, false);
    assign(Field::isTaskPaused, m_isTaskPaused, false);
    // Appended before the task starts: askAI expects to find the user's message at the end of the
    // history and puts the final prompt in its place.
    appendMessage(ChatMessage::make(ChatMessage::Role::user, text, m_platform.clock.now(), attachments));
    archiveMessage(ChatMessage::Role::user, text, attachments);
    appendLog(u"User: "_s, text);
    if (m_isConversationMode)
        rememberVoiceTurn(ConversationTurn::Role::user, text, false);
    if (!attachments.isEmpty()) {
        QStringList names;
        for (const ChatAttachment &a : attachments)
            names.append(a.name);
        appendLog(u"Attachments: "_s + names.join(u", "_s));
    }
    matchSkills(text);
    // Captured by value, since the references this method was given need not outlive it while the
    // task does.
    m_currentTask.start([this, text, attachments, heard, target](CancelToken token) {
        return handleUserText(text, attachments, heard, target, token);
    });
}

void AppModel::matchSkills(const QString &text)
{
    // Raised for short requests too, so that a worker still matching an older, longer text finds
    // its number out of date and its result is dropped.
    const quint64 generation = ++m_skillMatchGeneration;
    if (text.size() < kLongRequestSize) {
        assign(Field::skillMatches, m_skillMatches, m_skillMatcher.matches(text, m_tavroSkills));
        return;
    }
    // The matches of the request before must not stand for this one meanwhile.
    assign(Field::skillMatches, m_skillMatches, QList<SkillMatch>{});
    (void)matchSkillsOnWorker(text, generation);
}

QCoro::Task<void> AppModel::matchSkillsOnWorker(QString text, quint64 generation)
{
    const JobGuard alive = guard();
    // The matcher keeps no state: the worker has a copy of its own.
    auto call = startOnWorker([matcher = m_skillMatcher, skills = m_tavroSkills, text] {
        return matcher.matches(text, skills);
    }, u"skill-matcher"_s);
    QList<SkillMatch> matches = co_await workerResult(call);
    // Results may arrive out of order; only the one whose number is still the latest is shown.
    if (!alive || generation != m_skillMatchGeneration)
        co_return;
    assign(Field::skillMatches, m_skillMatches, std::move(matches));
}

// Blank text is accepted as long as something is attached; submitUserText then supplies the
// wording.
void AppModel::sendTypedMessage()
{
    const QString text = text::trimmed(m_typedMessage);
    if (text.isEmpty() && m_pendingAttachments.isEmpty())
        return;
    // Copied before the fields are cleared. Clearing comes before the submission, so the input is
    // empty by the time the request runs.
    const QList<ChatAttachment> attachments = m_pendingAttachments;
    assign(Field::typedMessage, m_typedMessage, QString());
    assign(Field::pendingAttachments, m_pendingAttachments, QList<ChatAttachment>{});
    submitUserText(text, attachments);
}

// Appends at the end, which callers rely on when they file extra data under the id of the last
// entry. The whole queue is saved after the change.
void AppModel::enqueuePrompt(const QString &text, const QList<ChatAttachment> &attachments)
{
    QList<PromptQueueEntry> queue = m_queuedPrompts;
    queue.append(PromptQueueEntry::make(text, attachments, m_platform.clock.now()));
    assign(Field::queuedPrompts, m_queuedPrompts, std::move(queue));
    m_promptQueueStore.save(m_queuedPrompts);
    appendLog(u"Queued prompt: "_s, text);
    appendNotice(u"Queued: "_s + text + u"\n\nI will run this after the current task finishes."_s);
}

void AppModel::removeQueuedPrompt(const PromptQueueEntry &entry)
{
    QList<PromptQueueEntry> queue = m_queuedPrompts;
    queue.removeIf([&](const PromptQueueEntry &e) { return e.id == entry.id; });
    // Both side tables are cleared with the prompt, or their entries would stay behind under an id
    // that no longer comes up.
    m_heardQueued.remove(entry.id);
    m_queuedTargets.remove(entry.id);
    assign(Field::queuedPrompts, m_queuedPrompts, std::move(queue));
    m_promptQueueStore.save(m_queuedPrompts);
    appendLog(u"Removed queued prompt."_s);
}

void AppModel::promoteQueuedPrompt(const PromptQueueEntry &entry)
{
    const auto found = std::find_if(m_queuedPrompts.cbegin(), m_queuedPrompts.cend(),
                                    [&](const PromptQueueEntry &e) { return e.id == entry.id; });
    // Neither an unknown prompt nor the one already in front changes anything, so nothing is saved
    // or logged.
    if (found == m_queuedPrompts.cend() || found == m_queuedPrompts.cbegin())
        return;
    QList<PromptQueueEntry> queue = m_queuedPrompts;
    // The others keep their order: with A, B, C queued, promoting C gives C, A, B.
    queue.move(found - m_queuedPrompts.cbegin(), 0);
    assign(Field::queuedPrompts, m_queuedPrompts, std::move(queue));
    m_promptQueueStore.save(m_queuedPrompts);
    appendLog(u"Promoted queued prompt."_s);
}

void AppModel::drainPromptQueueSoon()
{
    if (m_queuedPrompts.isEmpty())
        return;
    // Not kept in a handle: the drain is not cancellable and re-checks when it wakes.
    (void)drainPromptQueueAfterDelay();
}

QCoro::Task<void> AppModel::drainPromptQueueAfterDelay()
{
    // A token that is not cancelled by anyone, because sleepFor asks for one.
    const CancelToken never;
    const bool slept = co_await sleepFor(kDrainDelay, never);
    if (!slept)
        co_return;
    // The state is read anew after the delay: the queue may have been emptied, or another task may
    // have begun. In that case the prompt stays queued for a later drain.
    if (m_queuedPrompts.isEmpty())
        co_return;
    if (m_status != AppStatus::idle && m_status != AppStatus::completed && m_status != AppStatus::failed)
        co_return;
    QList<PromptQueueEntry> queue = m_queuedPrompts;
    const PromptQueueEntry next = queue.takeFirst();
    assign(Field::queuedPrompts, m_queuedPrompts, std::move(queue));
    // The shortened queue is saved before the prompt runs, so the prompt is not found in the
    // stored queue again after a restart.
    m_promptQueueStore.save(m_queuedPrompts);
    // submitUserText has no parameters for the heard record and the target, so they are handed
    // over in members. Both must be set before the call below, which takes them up at its start.
    if (const auto heard = m_heardQueued.constFind(next.id); heard != m_heardQueued.cend())
        m_heardSend = *heard;
    m_heardQueued.remove(next.id);
    if (const auto target = m_queuedTargets.constFind(next.id); target != m_queuedTargets.cend())
        m_drainedTarget = *target;
    m_queuedTargets.remove(next.id);
    submitUserText(next.text, next.attachments);
}

// For complete replies made by the app itself: shown, archived, logged and, in conversation mode,
// added to the voice turns. Streamed replies take the same steps in completeStreamedAssistant
// instead.
void AppModel::appendAssistant(const QString &text, bool shouldSpeak)
{
    appendMessage(ChatMessage::make(ChatMessage::Role::assistant, text, m_platform.clock.now()));
    archiveMessage(ChatMessage::Role::assistant, text, {});
    appendLog(u"Assistant: "_s, text);
    if (m_isConversationMode)
        rememberVoiceTurn(ConversationTurn::Role::assistant, text, false);
    speakAssistantIfNeeded(text, shouldSpeak);
}

void AppModel::archiveMessage(ChatMessage::Role role, const QString &text, const QList<ChatAttachment> &attachments)
{
    QStringList names;
    for (const ChatAttachment &a : attachments)
        names.append(a.name);
    const SessionArchiveEntry entry = SessionArchiveEntry::make(role, text, names, m_platform.clock.now());
    assign(Field::sessionArchive, m_sessionArchive, m_sessionArchiveStore.append(entry, m_sessionArchive));
    // With a search open, its results are computed again so that the new entry can appear in them.
    if (!text::trimmed(m_sessionSearchQuery).isEmpty())
        searchSessions();
}

void AppModel::searchSessions()
{
    assign(Field::sessionSearchResults, m_sessionSearchResults,
           SessionArchiveStore::search(m_sessionSearchQuery, m_sessionArchive));
}

// Sent like typed text, but the heading makes isContinuationRequest true, so a "remember" within
// the archived message does not store a memory.
void AppModel::continueFromSearchResult(const SessionSearchResult &result)
{
    submitUserText(kContinuePrefix + toText(result.entry.role) + u" message:\n\n"_s + result.entry.text, {});
}

bool AppModel::isContinuationRequest(const QString &text)
{
    if (!text.startsWith(kContinuePrefix))
        return false;
    for (const ChatMessage::Role role : allCases<ChatMessage::Role>()) {
        // Without the archived text the request is trimmed down to its heading.
        const QString heading = kContinuePrefix + toText(role) + u" message:"_s;
        // The heading must end the text or be followed by a blank line; a user's sentence that
        // merely begins with the same words is not a continuation.
        if (text == heading || text.startsWith(heading + u"\n\n"_s))
            return true;
    }
    return false;
}

QString AppModel::friendlyAIError(const ChatClientError &error)
{
    // Works out from the kind of error whether the provider was reached, which decides between the
    // last two texts of the overload below. A bad base URL means no contact, an HTTP error knows
    // for itself.
    const bool answered = std::visit(
        [](const auto &e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, AIClientError>)
                return e.kind != AIClientError::Kind::invalidBaseURL;
            else if constexpr (std::is_same_v<E, HttpError>)
                return e.reached;
            else // a reply that could not be read came from the provider; a photo file did not
                return std::is_same_v<E, json::JsonError>;
        },
        error.value());
    // The status code is tested before any wording, because the provider's message need not
    // mention the key: 401, 403 and 407 lead to the same advice.
    if (const auto *client = error.as<AIClientError>(); client && client->kind == AIClientError::Kind::providerError &&
                                                        (client->statusCode == 401 || client->statusCode == 403 ||
                                                         client->statusCode == 407))
        return kRejectedKeyText;
    return friendlyAIError(error.message(), answered);
}

QString AppModel::friendlyAIError(const QString &errorDescription, bool providerAnswered)
{
    // The first match wins, so the order ranks the causes: "invalid model" gives the advice about
    // models, as "model" is looked for before "invalid".
    const QString lowered = text::lowered(errorDescription);
    if (lowered.contains(u"401"_s) || lowered.contains(u"unauthorized"_s))
        return kRejectedKeyText;
    if (lowered.contains(u"404"_s) || lowered.contains(u"model"_s))
        return u"The selected model may not be available for this provider. Open Settings, press Models, then "
               "choose a model from the dropdown."_s;
    if (lowered.contains(u"base url"_s) || lowered.contains(u"invalid"_s))
        return u"The provider URL or response looks wrong. Open Settings and check the Base URL, then press Test."_s;
    if (providerAnswered)
        return u"The AI provider was reached, but its reply did not come through: "_s + text::asSentence(errorDescription) +
               u" Open Settings and press Test Connection."_s;
    return u"I could not reach the AI provider: "_s + text::asSentence(errorDescription) +
           u" Open Settings and press Test Connection."_s;
}

// Reads the key, builds system prompt and history, streams the answer and then completes, fails or
// keeps it. Each wait is followed by a look at the guard and at the pause flag before anything is
// shown.
QCoro::Task<void> AppModel::askAI(QString prompt, QList<ChatAttachment> attachments, CancelToken token)
{
    const JobGuard alive = guard(token);
    // Read for the address the question goes to, which Settings may have changed unsaved.
    const ProviderConfiguration configuration = m_providerConfig;
    const auto key = co_await providerKey(configuration.baseURL);
    // Paused meanwhile, the question is not sent at all.
    if (!alive || m_isTaskPaused)
        co_return;
    if (!key) {
        fail(keychainFailureText(key.error()));
        co_return;
    }

    OpenAICompatibleClient client(m_http, configuration, *key);

    QString memoryContext;
    if (!m_memories.isEmpty()) {
        QStringList lines;
        for (const UserMemoryEntry &memory : m_memories)
            lines.append(u"- "_s + memory.text);
        memoryContext = u"\n\nUser-approved local memories:\n"_s + lines.join(u"\n"_s);
    }

    const bool liveTalk = m_isConversationMode;
    const QString systemPrompt =
        liveTalk ? VoicePromptBuilder::systemPrompt(memoryContext, m_voiceSessionTurns)
                 : u"You are Tavro Agent, a voice-first Linux desktop assistant. Be concise, conversational, and "
                   "safe.\nExplain your steps in simple language. Never claim to have posted, purchased, deleted, "
                   "sent, or changed accounts unless the app explicitly confirmed that action happened.\nAsk for "
                   "confirmation before sensitive external actions."_s +
                       memoryContext;
    const qsizetype window = liveTalk ? 6 : 8;

    QList<ChatMessage> history;
    // Starts at the newest messages that fit: of ten with a window of eight, index 2 is the first;
    // with only three, the negative start becomes 0. System messages are left out but still count
    // towards the window.
    for (qsizetype i = std::max<qsizetype>(0, m_messages.size() - window); i < m_messages.size(); ++i)
        if (m_messages[i].role != ChatMessage::Role::system)
            history.append(m_messages[i]);

    const QDateTime now = m_platform.clock.now();
    // A file given with the prompt goes once, with the prompt: the screenshot of Look at
    // Screen is also on the user's message it was attached to.
    QSet<QUuid> given;
    for (const ChatAttachment &a : std::as_const(attachments))
        given.insert(a.id);
    for (ChatMessage &message : history) {
        message.attachments.removeIf([&](const ChatAttachment &a) { return given.contains(a.id); });
        // An earlier message goes as the stores keep it: a reply of megabytes would make every
        // later request as large, and the question is asked the same after a restart.
        message.content = storedMessageText(message.content);
    }
    // The user's message is normally already in the chat, so its text is replaced by the prompt
    // instead of being sent twice. Its own attachments stay unless others were given. A history
    // ending otherwise gets a new user message.
    if (!history.isEmpty() && history.last().role == ChatMessage::Role::user) {
        ChatMessage &last = history.last();
        last.content = prompt;
        if (!attachments.isEmpty())
            last.attachments = attachments;
    } else {
        history.append(ChatMessage::make(ChatMessage::Role::user, prompt, now, attachments));
    }
    QList<ChatMessage> request{ChatMessage::make(ChatMessage::Role::system, systemPrompt, now)};
    request.append(history);

    // Paused, the answer ends where it is: the stream is cut at once, and the reply keeps
    // what came.
    const TaskHalt halt(*this, token);
    // Marks where this answer's messages begin, so keepPausedReply cannot pick up an older reply.
    const qsizetype shownBefore = m_messages.size();
    auto response = co_await askAIStreaming(client, request, liveTalk, halt.token());
    // A cancelled answer ends silently: the newer request owns the status from here.
    if (!alive)
        co_return;
    if (m_isTaskPaused) {
        keepPausedReply(shownBefore);
        co_return;
    }
    if (!response) {
        fail(friendlyAIError(response.error()));
        co_return;
    }
    completeStreamedAssistant(response->text, response->streamedMessageID, liveTalk);
}

// Makes up to three attempts: a stream with images, a stream without them if the messages had
// some, and a plain request. They share one state, so a later attempt writes into the message the
// earlier one began. The result carries that message's id, which is empty if no token showed
// anything.
QCoro::Task<std::expected<AppModel::StreamingAIResponse, ChatClientError>>
AppModel::askAIStreaming(OpenAICompatibleClient client, QList<ChatMessage> messages, bool speaksReply,
                         CancelToken token)
{
    const JobGuard alive = guard(token);
    assign(Field::status, m_status, AppStatus::thinking);
    if (speaksReply) {
        assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::processing);
        assign(Field::voiceHint, m_voiceHint, u"Thinking..."_s);
    }

    // Shared between this coroutine and the copies of the token handler, so it lives as long as
    // the last of them.
    const auto state = std::make_shared<StreamState>();
    const QPointer<AppModel> model(this);
    const TokenHandler onToken = [model, state, speaksReply, token](QString piece) -> QCoro::Task<void> {
        // Runs to its end without suspending, so the captures are read while they live.
        if (model && !token.isCancelled())
            model->applyStreamToken(*state, piece, speaksReply);
        co_return;
    };

    auto streamed = co_await client.stream(messages, true, onToken, token);
    // The return type needs an error even when the stream succeeded; askAI drops it unseen, since
    // its own guard fails as well.
    if (!alive)
        co_return std::unexpected(streamed ? ChatClientError(AIClientError::emptyReply()) : streamed.error());
    if (streamed)
        co_return StreamingAIResponse{*streamed, state->messageID};
    qCInfo(lcConversation) << "streamed answer failed:" << streamed.error().message();
    markStreamCutOff(*state, streamed.error());

    // Without images the second attempt would repeat the first, so it is skipped.
    if (OpenAICompatibleClient::hasImageAttachments(messages)) {
        auto textOnly = co_await client.stream(messages, false, onToken, token);
        if (!alive)
            co_return std::unexpected(textOnly ? ChatClientError(AIClientError::emptyReply()) : textOnly.error());
        if (textOnly)
            co_return StreamingAIResponse{*textOnly, state->messageID};
        qCInfo(lcConversation) << "text-only streamed answer failed:" << textOnly.error().message();
        markStreamCutOff(*state, textOnly.error());
    }

    if (speaksReply)
        assign(Field::voiceHint, m_voiceHint, u"Streaming was not available. Using standard reply."_s);
    appendLog(u"AI streaming fallback used."_s);
    auto sent = co_await client.send(messages, token);
    if (!sent)
        co_return std::unexpected(sent.error());
    // The answer takes the place of what was cut off.
    co_return StreamingAIResponse{*sent, state->messageID};
}

// Closes a failed attempt: the partial text stays in the chat with a note, and the state is made
// ready for the next one. The message id is kept on purpose, so that the next answer replaces this
// text instead of adding a second message.
void AppModel::markStreamCutOff(StreamState &state, const ChatClientError &error)
{
    if (state.messageID && state.started) {
        for (qsizetype i = m_messages.size(); i > 0; --i) {
            ChatMessage &message = m_messages[i - 1];
            if (message.id != *state.messageID)
                continue;
            // The message takes the text over and marks it where it was cut, in place.
            message.content = std::exchange(state.visible, {});
            message.content += u"\n\n"_s + kCutOffNote;
            touchMessage(message.id, false);
            appendLog(u"Assistant: "_s, message.content);
            qCInfo(lcConversation) << "kept a cut-off reply:" << error.message();
            break;
        }
    }
    // The next attempt's first token replaces the kept text.
    state.visible.clear();
    state.pendingBlanks.clear();
    // Makes the next attempt skip leading blanks again, as the first one did.
    state.started = false;
}

// Adds one piece of the reply, holding back blanks at its end until more text follows. "  Hello "
// shows "Hello" and keeps one blank pending; "world" then makes it "Hello world". The shown text
// thus has no blanks at either end while it grows.
void AppModel::applyStreamToken(StreamState &state, const QString &token, bool speaksReply)
{
    // Only the token's own characters are looked at, so its cost does not grow with the
    // reply.
    QStringView piece(token);
    if (!state.started) {
        // Blanks before the first visible character are dropped; a piece made only of them creates
        // no message yet.
        const qsizetype first = std::find_if_not(piece.begin(), piece.end(), isBlank) - piece.begin();
        if (first == piece.size())
            return;
        state.started = true;
        piece = piece.sliced(first);
    }
    // Finds where the trailing blanks begin. For a piece of blanks alone this reaches 0, so
    // nothing new is shown and the whole piece goes to the pending blanks.
    qsizetype end = piece.size();
    while (end > 0 && isBlank(piece[end - 1]))
        --end;
    const QStringView shows = piece.first(end);

    const bool hadMessage = state.messageID.has_value();
    ChatMessage *shown = nullptr;
    if (state.messageID) {
        // The streamed message is nearly always the last one.
        for (qsizetype i = m_messages.size(); i > 0; --i) {
            if (m_messages[i - 1].id == *state.messageID) {
                shown = &m_messages[i - 1];
                break;
            }
        }
    }
    // A message that still shows what the stream gave it lets go of the shared text while
    // the text grows, so that it grows in place rather than as a copy.
    const bool grows = shown && shown->content.size() == state.visible.size();
    if (!shows.isEmpty()) {
        // QString shares its data between copies. With the message's copy released, the appends
        // below need not duplicate the reply first.
        if (grows)
            shown->content = QString();
        state.visible.append(state.pendingBlanks);
        state.visible.append(shows);
        state.pendingBlanks.clear();
    }
    // Must follow the clearing above, or the blanks that end this piece would be lost with the
    // older ones.
    state.pendingBlanks.append(piece.sliced(end));

    if (shown) {
        shown->content = state.visible;
        touchMessage(shown->id, grows);
    } else {
        ChatMessage message = ChatMessage::make(ChatMessage::Role::assistant, state.visible, m_platform.clock.now());
        // The id is noted before the message is moved away; later tokens find the message by it.
        state.messageID = message.id;
        appendMessage(std::move(message));
    }

    // Done once, with the token that creates the message. A further attempt reuses that message
    // and leaves status and activity alone.
    if (!hadMessage) {
        assign(Field::status, m_status, AppStatus::working);
        assign(Field::currentActivity, m_currentActivity, u"Answering..."_s);
    }
    if (speaksReply)
        assign(Field::voiceHint, m_voiceHint, u"Answering..."_s);
}

// Stores the partial reply of a paused answer, since completeStreamedAssistant does not run for
// it. Notices, such as the one enqueuePrompt adds, are passed over even though they also come from
// the assistant. If nothing was shown yet, nothing is stored.
void AppModel::keepPausedReply(qsizetype shownBefore)
{
    for (qsizetype i = shownBefore; i < m_messages.size(); ++i) {
        const ChatMessage &message = m_messages[i];
        if (message.role != ChatMessage::Role::assistant || m_noticeMessageIDs.contains(message.id))
            continue;
        const QString kept = message.content;
        archiveMessage(ChatMessage::Role::assistant, kept, {});
        appendLog(u"Assistant: "_s, kept);
        return;
    }
}

// Settles a finished answer. The status is set first, then the final text replaces the streamed
// one and goes to log, archive, voice turns and speech; last come the timers for the status and
// the queue.
void AppModel::completeStreamedAssistant(const QString &text, const std::optional<QUuid> &streamedMessageID,
                                         bool shouldSpeak)
{
    assign(Field::status, m_status, AppStatus::completed);
    assign(Field::aiCursorVisible, m_aiCursorVisible, false);
    assign(Field::currentActivity, m_currentActivity, std::nullopt);
    markUnfinishedTaskSteps(TaskRunStep::State::completed, u"Done"_s);

    const QString finalText = text::trimmed(text);
    bool replaced = false;
    if (streamedMessageID) {
        // The final text is authoritative and overwrites what the tokens built up, including a
        // kept cut-off part with its note.
        for (qsizetype i = m_messages.size(); i > 0 && !replaced; --i) {
            if (m_messages[i - 1].id == *streamedMessageID) {
                ChatMessage message = m_messages[i - 1];
                message.content = finalText;
                replaced = replaceMessage(message);
            }
        }
    }
    // Also covers an answer from the plain request that has no streamed message, and one whose
    // message has since left the chat.
    if (!replaced)
        appendMessage(ChatMessage::make(ChatMessage::Role::assistant, finalText, m_platform.clock.now()));

    appendLog(u"Assistant: "_s, finalText);
    archiveMessage(ChatMessage::Role::assistant, finalText, {});
    if (m_isConversationMode)
        rememberVoiceTurn(ConversationTurn::Role::assistant, finalText, false);
    speakAssistantIfNeeded(finalText, shouldSpeak);
    finishActiveTaskHistory(TaskHistoryEntry::State::completed, finalText);
    appendLog(u"Completed: "_s, finalText);
    // Asked after speech had its chance to start: listening again at once would overlap with a
    // reply that is being spoken.
    if (!m_isSpeaking)
        listenAgainAfterSilentTurn();
    // The reset waits 4000 ms and the queue only 450 ms, so a waiting prompt normally starts
    // first, and submitUserText then cancels the reset.
    scheduleStatusReset(kAnswerResetDelay);
    drainPromptQueueSoon();
}

} // namespace tavro
