/*
 * Turns speech into sent messages and replies into speech, for dictation and for the hands-free
 * Live Talk. startListening opens a recognizer session, handleRecognitionResult takes its results
 * into m_typedMessage, and a timer or another caller of stopListeningAndSend leads to
 * sendHeardTranscript, which sends, drops or listens again. A reply runs through
 * beginSpeechSession, speakReply and finishSpeechSession, which starts listening again. Results,
 * completions and timers may arrive late, so listening and speech sessions are each numbered by a
 * generation, and work that carries an older number must do nothing.
 */
#include "AppModel.h"

#include "core/Clock.h"
#include "core/MainThread.h"
#include "core/TextUtils.h"
#include "platform/PermissionProbe.h"
#include "services/SpeechOutputService.h"
#include "services/SpokenTextCleaner.h"
#include "services/VoiceSettingsStore.h"
#include "models/KeyStatusTexts.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcVoice, "tavro.voice")

constexpr qsizetype kSpokenTextLimit = 420;
const QString kLiveTalkListeningHint = u"Listening. Pause when you are done."_s;
const QString kDictationListeningHint = u"Listening. Press send when ready."_s;
// The recognizer gives its final result well within this after the audio ends; a send
// waits no longer for it, and goes with the words heard so far.
constexpr std::chrono::milliseconds kFinalTranscriptWait = 1500ms;

std::chrono::milliseconds fromSeconds(double seconds)
{
    // Negative settings become 0 and the rest is rounded to the nearest millisecond: 0.35 gives
    // 350, -1 gives 0.
    return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000.0));
}

// Words are the non-empty pieces between single spaces of the trimmed text.
qsizetype wordCount(const QString &text)
{
    return text::trimmed(text).split(u' ', Qt::SkipEmptyParts).size();
}

bool isAuthorized(SpeechInputService::Authorization a)
{
    return a == SpeechInputService::Authorization::authorized;
}

bool isDeniedOrRestricted(SpeechInputService::Authorization a)
{
    return a == SpeechInputService::Authorization::denied || a == SpeechInputService::Authorization::restricted;
}

// The words of a text as heard, without case or punctuation ("I'm" is "im").
QStringList heardWords(const QString &text)
{
    QStringList words;
    QString word;
    // Both apostrophes are skipped without ending the word, so a straight and a curly "don't" give
    // the same "dont". Other characters that are no letter, number or mark end it, so "well-known"
    // gives two words.
    for (const QChar c : text::lowered(text)) {
        if (c.isLetterOrNumber() || c.isMark()) {
            word.append(c);
        } else if (c != u'\'' && c != u'\u2019' && !word.isEmpty()) {
            words.append(std::exchange(word, QString()));
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

// Whether a turn is the reply itself, heard again: at most one word in three put in, left
// out or heard wrong. A turn that only uses some of the reply's words ("open youtube" after
// "Shall I open YouTube?") is the user's.
bool repeatsReply(const QString &turn, const QString &reply)
{
    const QStringList said = heardWords(turn);
    const QStringList spoken = heardWords(reply);
    // Two texts without words would otherwise compare as 0 <= 0 and count as a repeat.
    if (said.isEmpty() || spoken.isEmpty())
        return false;
    return text::editDistance(said, spoken) * 3 <= std::max(said.size(), spoken.size());
}

} // namespace

void AppModel::startListening()
{
    // A send still waiting for its final result goes with what was heard: the user has
    // moved on to the next turn.
    if (m_sendAwaitingFinal == m_listeningSessionGeneration)
        sendHeardTranscript();
    // Tested after the send above, because sendHeardTranscript may itself have started listening
    // again, and a second start would open another session over it.
    if (m_isListening)
        return;
    refreshPrivacyPermissionStatus();

    const SpeechInputService::AuthorizationSnapshot snapshot = m_speechInput.authorizationSnapshot();
    // A refused permission or a missing microphone ends in handleListeningFailure before any state
    // says listening. A permission that is neither granted nor refused passes, and only changes
    // the hint below.
    if (snapshot.hasDeniedPermission()) {
        handleListeningFailure(permissionGuidance(snapshot));
        return;
    }
    // Without a source to hear, the recognizer could only fail later, in words of its own.
    if (!m_platform.permissionProbe.hasMicrophone()) {
        handleListeningFailure(noMicrophoneText());
        return;
    }
    // The voice is silenced before the microphone opens, or the recognizer could hear the reply.
    if (m_isSpeaking) {
        stopSpeaking();
        assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::interrupted);
        appendLog(u"Speech interrupted by user."_s);
    }

    assign(Field::status, m_status, AppStatus::listening);
    assign(Field::isListening, m_isListening, true);
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::listening);
    const bool authorized = isAuthorized(snapshot.speechStatus) && isAuthorized(snapshot.microphoneStatus);
    assign(Field::voiceHint, m_voiceHint,
           !authorized               ? u"Requesting microphone and speech access..."_s
           : m_isConversationMode ? kLiveTalkListeningHint
                                  : kDictationListeningHint);
    // What the last session left is cleared here. With m_lastConversationSubmittedText kept, the
    // same words said again would not be sent after the pause; with m_finalTranscriptHeard kept,
    // the next stop would not wait for its final result.
    m_lastConversationSubmittedText.clear();
    m_finalTranscriptHeard = false;
    m_finalHeard.reset();
    m_sendAwaitingFinal.reset();
    // Copied into the callback so that handleRecognitionResult can tell this session from later
    // ones: if session 7 still reports after 8 has begun, its result is dropped.
    const quint64 generation = ++m_listeningSessionGeneration;
    appendLog(u"Voice listening started."_s);
    scheduleListeningTimeoutIfNeeded();

    // Results come on the recognizer's threads; the model is only touched on the main thread.
    const QPointer<AppModel> self(this);
    m_speechInput.start([self, generation](const std::expected<SpeechRecognitionUpdate, HandlerError> &result) {
        postToMainThread([self, generation, result] {
            if (self)
                self->handleRecognitionResult(generation, result);
        });
    });
}

void AppModel::handleRecognitionResult(quint64 generation,
                                       const std::expected<SpeechRecognitionUpdate, HandlerError> &result)
{
    if (generation != m_listeningSessionGeneration) {
        if (!result)
            qCDebug(lcVoice) << "Dropped a recognition failure of an ended listening session:"
                             << result.error().message;
        return;
    }
    if (result && result->isFinal)
        m_finalHeard = HeardRequest{text::trimmed(result->transcript), result->nearlyCertain};
    if (m_sendAwaitingFinal == generation) {
        // Listening has stopped; the recognizer finishes the utterance, and its final
        // result is what is sent.
        if (result && !result->transcript.isEmpty())
            setTypedMessage(result->transcript);
        // An empty transcript does not wipe the words heard so far, and a failure sends them just
        // as a final result would, rather than losing the turn.
        if (!result || result->isFinal)
            sendHeardTranscript();
        return;
    }
    if (!result) {
        handleListeningFailure(result.error().message);
        return;
    }
    if (!m_isListening)
        return;
    const SpeechRecognitionUpdate &update = *result;
    // Lets stopListeningAndSend send at once; without it the send would wait up to 1.5 seconds for
    // a final result that has already come.
    if (update.isFinal)
        m_finalTranscriptHeard = true;
    setTypedMessage(update.transcript);
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::listening);
    assign(Field::voiceHint, m_voiceHint,
           update.transcript.isEmpty() ? u"Listening. Speak naturally."_s : u"Heard: "_s + update.transcript);
    if (m_isConversationMode)
        scheduleConversationAutoSend(update.isFinal);
}

QString AppModel::permissionGuidance(const SpeechInputService::AuthorizationSnapshot &snapshot)
{
    if (isDeniedOrRestricted(snapshot.speechStatus))
        return SpeechInputError{SpeechInputError::Case::speechPermissionDenied}.message();
    if (isDeniedOrRestricted(snapshot.microphoneStatus))
        return noMicrophoneText();
    return u"Voice input is unavailable right now."_s;
}

void AppModel::handleListeningFailure(const QString &reason)
{
    // The number moves on before the stop, so whatever the recognizer still reports about this
    // session is dropped and the failure is told once. Live Talk goes off below as well, because a
    // restart would otherwise run into the same failure.
    ++m_listeningSessionGeneration;
    m_speechInput.stop();
    assign(Field::isListening, m_isListening, false);
    assign(Field::isSpeaking, m_isSpeaking, false);
    m_silenceTask.cancel();
    m_listeningTimeoutTask.cancel();
    if (m_isConversationMode)
        assign(Field::isConversationMode, m_isConversationMode, false);
    refreshPrivacyPermissionStatus();
    assign(Field::status, m_status, AppStatus::failed);
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::failed);
    assign(Field::voiceHint, m_voiceHint, reason);
    appendAssistant(u"Voice input is not ready yet: "_s + reason, false);
    appendLog(u"Voice listening failed: "_s + reason);
}

void AppModel::scheduleListeningTimeoutIfNeeded()
{
    m_listeningTimeoutTask.cancel();
    if (!m_isConversationMode)
        return;
    const std::chrono::milliseconds delay = fromSeconds(m_voiceTurnSettings.maximumListeningDuration);
    m_listeningTimeoutTask.start([this, delay](CancelToken token) { return listeningTimeoutAfter(delay, token); });
}

QCoro::Task<void> AppModel::listeningTimeoutAfter(std::chrono::milliseconds delay, CancelToken token)
{
    const JobGuard alive = guard(token);
    Clock &clock = m_platform.clock;
    const bool slept = co_await clock.sleep(delay, token);
    if (!slept || !alive)
        co_return;
    if (!m_isConversationMode || !m_isListening)
        co_return;
    const QString transcript = text::trimmed(m_typedMessage);
    // A silent session is not closed: the limit starts afresh and the recognizer keeps running.
    // The re-arm cancels the very task that runs here, so nothing may follow it but the return.
    if (transcript.isEmpty()) {
        assign(Field::voiceHint, m_voiceHint, u"Still here. Start talking when you are ready."_s);
        scheduleListeningTimeoutIfNeeded();
        co_return;
    }
    m_lastConversationSubmittedText = transcript;
    stopListeningAndSend();
}

// Called on each result in Live Talk, so new words push the send back and it goes out after a
// pause. Turns below the word minimum wait for more: with a minimum of 3, a partial "open it" is
// not scheduled, while the same words as a final result, or a voice command, are.
void AppModel::scheduleConversationAutoSend(bool isFinal)
{
    const QString transcript = text::trimmed(m_typedMessage);
    if (transcript.isEmpty() || transcript == m_lastConversationSubmittedText)
        return;
    if (wordCount(transcript) < m_voiceTurnSettings.minimumWordCount && !isFinal && !isVoiceCommand(transcript))
        return;
    m_silenceTask.cancel();
    const quint64 sendGeneration = ++m_conversationSendGeneration;
    const std::chrono::milliseconds delay =
        fromSeconds(isFinal ? m_voiceTurnSettings.finalTranscriptDelay : m_voiceTurnSettings.silenceDelay);
    m_silenceTask.start([this, sendGeneration, transcript, delay](CancelToken token) {
        return conversationAutoSendAfter(sendGeneration, transcript, delay, token);
    });
}

QCoro::Task<void> AppModel::conversationAutoSendAfter(quint64 sendGeneration, QString transcript,
                                                      std::chrono::milliseconds delay, CancelToken token)
{
    const JobGuard alive = guard(token);
    Clock &clock = m_platform.clock;
    const bool slept = co_await clock.sleep(delay, token);
    if (!slept || !alive)
        co_return;
    // A result that scheduleConversationAutoSend turned away leaves the older timer running, so
    // the text is compared too: that timer must not send words that have changed since.
    if (!m_isConversationMode || !m_isListening || sendGeneration != m_conversationSendGeneration ||
        text::trimmed(m_typedMessage) != transcript)
        co_return;
    if (transcript.isEmpty() || transcript == m_lastConversationSubmittedText)
        co_return;
    m_lastConversationSubmittedText = transcript;
    stopListeningAndSend();
}

// Ends the audio but not the session: m_listeningSessionGeneration stays, or the final result
// still to come would be dropped as old. The send then happens in one of three ways: at once if a
// final result was already heard, when the final result comes, or after kFinalTranscriptWait.
void AppModel::stopListeningAndSend()
{
    if (!m_isListening)
        return;
    m_silenceTask.cancel();
    m_listeningTimeoutTask.cancel();
    assign(Field::isListening, m_isListening, false);
    // Ends the audio; the recognizer then decides what the whole utterance said.
    m_speechInput.stop();
    appendLog(u"Voice listening stopped."_s);
    if (m_finalTranscriptHeard) {
        sendHeardTranscript();
        return;
    }
    const quint64 generation = m_listeningSessionGeneration;
    // It is early enough to set this after the stop, since results are posted and reach
    // handleRecognitionResult from the event loop, once this method has returned.
    m_sendAwaitingFinal = generation;
    // The silence task is the pending send: whatever cancels a send cancels this wait.
    m_silenceTask.start([this, generation](CancelToken token) { return sendWithoutFinalTranscriptAfter(generation, token); });
}

QCoro::Task<void> AppModel::sendWithoutFinalTranscriptAfter(quint64 generation, CancelToken token)
{
    const JobGuard alive = guard(token);
    Clock &clock = m_platform.clock;
    const bool slept = co_await clock.sleep(kFinalTranscriptWait, token);
    // A send already made clears the first number and a new session moves the second, and in both
    // cases nothing is left to wait for.
    if (!slept || !alive || m_sendAwaitingFinal != generation || generation != m_listeningSessionGeneration)
        co_return;
    qCWarning(lcVoice) << "the recognizer gave no final result in time; sending the words heard so far";
    sendHeardTranscript();
}

void AppModel::sendHeardTranscript()
{
    // The wait is ended and the number moved on before a branch can call startListening, which
    // calls back here while the two match. The new number also drops a final result that comes
    // after the send.
    m_sendAwaitingFinal.reset();
    ++m_listeningSessionGeneration;
    m_silenceTask.cancel();

    const QString transcript = text::trimmed(m_typedMessage);
    if (transcript.isEmpty()) {
        assign(Field::status, m_status, AppStatus::idle);
        assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::idle);
        assign(Field::voiceHint, m_voiceHint, u"I did not hear anything."_s);
    } else if (m_isConversationMode && repeatsReply(transcript, m_lastSpokenReply)) {
        appendLog(u"Voice turn dropped: it was Tavro's own reply."_s);
        // m_lastSpokenReply is kept here, so a further echo of the same reply is caught too; it is
        // cleared below when a turn of the user's own goes out.
        setTypedMessage(QString());
        startListening();
    } else if (m_isConversationMode && wordCount(transcript) < m_voiceTurnSettings.minimumWordCount &&
               !isVoiceCommand(transcript)) {
        // A final result skips the word minimum when the send is scheduled, and the listening
        // timeout does not test it at all, so the minimum is enforced here.
        assign(Field::status, m_status, AppStatus::listening);
        assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::listening);
        assign(Field::voiceHint, m_voiceHint, u"I only caught a little. Keep going."_s);
        startListening();
    } else {
        m_lastSpokenReply.clear();
        assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::processing);
        assign(Field::voiceHint, m_voiceHint, u"Thinking..."_s);
        // Words the recognizer did not finish weighing (a partial result sent at the limit)
        // are never near certain.
        m_heardSend = HeardRequest{transcript, m_finalHeard && m_finalHeard->text == transcript &&
                                                   m_finalHeard->nearlyCertain};
        sendTypedMessage();
    }
}

void AppModel::toggleDictation()
{
    // When not listening it starts dictation, with Live Talk switched off first, because
    // startListening picks the hint and the time limit by that flag. While listening it ends the
    // session without sending, and the words stay in m_typedMessage.
    if (!m_isListening) {
        assign(Field::isConversationMode, m_isConversationMode, false);
        startListening();
        return;
    }
    ++m_listeningSessionGeneration;
    m_speechInput.stop();
    assign(Field::isListening, m_isListening, false);
    m_listeningTimeoutTask.cancel();
    assign(Field::status, m_status, AppStatus::idle);
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::idle);
    assign(Field::voiceHint, m_voiceHint, u"Dictation stopped."_s);
    appendLog(u"Voice dictation stopped."_s);
}

void AppModel::startConversationMode()
{
    if (setupNeedsAttention()) {
        appendAssistant(u"Conversation mode needs AI setup first. Open Settings in the main window, save your API "
                        "key, then press Test."_s,
                        false);
        assign(Field::status, m_status, AppStatus::failed);
        scheduleStatusReset(5s);
        return;
    }
    beginConversationMode();
}

void AppModel::beginConversationMode()
{
    assign(Field::isConversationMode, m_isConversationMode, true);
    m_lastSpokenReply.clear();
    setTypedMessage(QString());
    assign(Field::voiceSessionTurns, m_voiceSessionTurns, QList<ConversationTurn>());
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::idle);
    assign(Field::voiceHint, m_voiceHint, u"Live Talk is on. Speak naturally."_s);
    appendLog(u"Conversation mode started."_s);
    // A voice test may be playing; its interrupted turn opens the new session.
    if (m_isSpeaking)
        stopSpeaking();
    if (!m_isListening)
        startListening();
}

void AppModel::stopConversationMode()
{
    assign(Field::isConversationMode, m_isConversationMode, false);
    m_lastSpokenReply.clear();
    // Also ends a send that waits for its final result: m_sendAwaitingFinal keeps the old number,
    // which no longer matches. Speech under way is not cut off; when it ends, finishSpeechSession
    // finds the mode off and does not listen again.
    ++m_listeningSessionGeneration;
    m_silenceTask.cancel();
    m_listeningTimeoutTask.cancel();
    if (m_isListening) {
        m_speechInput.stop();
        assign(Field::isListening, m_isListening, false);
    }
    if (m_status == AppStatus::listening)
        assign(Field::status, m_status, AppStatus::idle);
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::stopped);
    assign(Field::voiceHint, m_voiceHint, u"Conversation mode stopped."_s);
    appendLog(u"Conversation mode stopped."_s);
}

void AppModel::speakAssistantIfNeeded(const QString &text, bool shouldSpeak)
{
    if (!shouldSpeak || !m_isConversationMode)
        return;
    // The session opens before the key is read, so an interruption during the read moves the
    // generation on and speakReply gives up before any sound.
    const quint64 generation = beginSpeechSession(text, u"Speaking. Tap mic or waveform to interrupt."_s);
    // The reply is spoken once the key is read; the task runs on by itself.
    (void)speakReply(generation, text);
}

QCoro::Task<void> AppModel::speakReply(quint64 generation, QString text)
{
    const JobGuard alive = guard();
    std::optional<QString> key;
    if (m_voiceConfig.providerID != kSystemVoiceProviderID) {
        const QString baseURL = m_voiceConfig.baseURL;
        key = co_await savedVoiceKey(baseURL);
    }
    // Speech that was interrupted while the key was read is not started any more.
    if (!alive || generation != m_speechSessionGeneration)
        co_return;

    const QPointer<AppModel> self(this);
    const SpeechFallbackHandler onFallback = [self, key](const QString &message) {
        if (!self)
            return;
        self->assign(Field::voiceTestStatus, self->m_voiceTestStatus, http::redacted(message, key.value_or(QString())));
        self->appendLog(u"Voice fallback used."_s);
    };
    // Posted to the main thread and tested for m_isSpeaking there: if the watchdog has already
    // closed the session, a late completion must not start listening a second time.
    const SpeechCompletionHandler completion = [self, generation] {
        postToMainThread([self, generation] {
            if (self && self->m_isSpeaking)
                self->finishSpeechSession(generation, true);
        });
    };
    const QString spoken = SpokenTextCleaner::clean(text, kSpokenTextLimit);
    // The cleaned text is kept, not the reply as written, because this is what the microphone can
    // pick up and what repeatsReply compares.
    m_lastSpokenReply = spoken;
    m_speechOutput.speak(spoken, m_voiceConfig, float(m_voiceTurnSettings.macSpeechRate), key, onFallback,
                         completion);
}

quint64 AppModel::beginSpeechSession(const QString &text, const QString &hint)
{
    invalidateSpeechSession();
    const quint64 generation = ++m_speechSessionGeneration;
    assign(Field::isSpeaking, m_isSpeaking, true);
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::speaking);
    assign(Field::voiceHint, m_voiceHint, hint);
    scheduleSpeechWatchdog(generation, text);
    return generation;
}

void AppModel::scheduleSpeechWatchdog(quint64 generation, const QString &text)
{
    m_speechWatchdogTask.cancel();
    // Measured on the cleaned text, at 11 characters a second plus 8 seconds, and held between 10
    // and 75: 11 characters give 9 and so 10 seconds, 110 give 18, 420 about 46. Without this
    // limit a completion that never comes would leave m_isSpeaking set, and Live Talk would not
    // listen again by itself.
    const double characters = double(text::graphemeCount(SpokenTextCleaner::clean(text, kSpokenTextLimit)));
    const double seconds = std::min(std::max(characters / 11.0 + 8.0, 10.0), 75.0);
    const std::chrono::milliseconds delay = fromSeconds(seconds);
    m_speechWatchdogTask.start(
        [this, generation, delay](CancelToken token) { return speechWatchdogAfter(generation, delay, token); });
}

QCoro::Task<void> AppModel::speechWatchdogAfter(quint64 generation, std::chrono::milliseconds delay,
                                                CancelToken token)
{
    const JobGuard alive = guard(token);
    Clock &clock = m_platform.clock;
    const bool slept = co_await clock.sleep(delay, token);
    if (!slept || !alive)
        co_return;
    if (generation != m_speechSessionGeneration || !m_isSpeaking)
        co_return;
    appendLog(u"Speech watchdog closed a stale voice session."_s);
    finishSpeechSession(generation, m_isConversationMode);
}

void AppModel::finishSpeechSession(quint64 generation, bool allowResumeListening)
{
    // The generation is left as it is, since restartListeningAfter compares it after its delay. A
    // finished session therefore keeps its number, and the callers test m_isSpeaking so that it
    // ends only once.
    if (generation != m_speechSessionGeneration)
        return;
    m_speechWatchdogTask.cancel();
    assign(Field::isSpeaking, m_isSpeaking, false);
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::idle);
    assign(Field::voiceHint, m_voiceHint, m_isConversationMode ? u"Ready for your reply."_s : u"Voice ready."_s);
    if (allowResumeListening && m_isConversationMode && !m_isTaskStopped && !m_isListening)
        (void)restartListeningAfter(generation, fromSeconds(m_voiceTurnSettings.restartListeningDelay));
}

void AppModel::listenAgainAfterSilentTurn()
{
    if (!m_isConversationMode || m_isListening || m_isSpeaking || m_isTaskStopped)
        return;
    // Speech that starts meanwhile moves the generation on and listens after it instead.
    (void)restartListeningAfter(m_speechSessionGeneration, fromSeconds(m_voiceTurnSettings.restartListeningDelay));
}

bool AppModel::isVoiceCommand(const QString &transcript)
{
    // Stop, pause and resume count as commands, which lets them past the word minimum of Live
    // Talk, since one word can be enough for them.
    const QString lowered = text::lowered(text::trimmed(transcript));
    return isStopCommand(lowered) || isPauseCommand(lowered) || isResumeCommand(lowered);
}

QCoro::Task<void> AppModel::restartListeningAfter(quint64 generation, std::chrono::milliseconds delay)
{
    // Never cancelled: a newer speech session or a stop makes the checks below fail.
    const JobGuard alive = guard();
    Clock &clock = m_platform.clock;
    const CancelToken never;
    const bool slept = co_await clock.sleep(delay, never);
    if (!slept || !alive)
        co_return;
    if (generation != m_speechSessionGeneration || !m_isConversationMode || m_isListening || m_isSpeaking)
        co_return;
    // Emptied first, because the time limit and the send read m_typedMessage and would take the
    // words of the last turn for new ones.
    setTypedMessage(QString());
    startListening();
}

void AppModel::stopSpeaking()
{
    const bool wasSpeaking = m_isSpeaking;
    // Invalidated before the output is stopped, so a completion that still arrives carries an old
    // number and finishSpeechSession ignores it.
    invalidateSpeechSession();
    assign(Field::isSpeaking, m_isSpeaking, false);
    if (wasSpeaking) {
        assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::interrupted);
        assign(Field::voiceHint, m_voiceHint, u"Interrupted. Listening when you start again."_s);
        rememberVoiceTurn(ConversationTurn::Role::assistant, u"Assistant speech was interrupted by the user."_s, true);
    }
    m_speechOutput.stop(false);
}

void AppModel::invalidateSpeechSession()
{
    ++m_speechSessionGeneration;
    m_speechWatchdogTask.cancel();
}

void AppModel::rememberVoiceTurn(ConversationTurn::Role role, const QString &text, bool wasInterrupted)
{
    std::optional<ConversationTurn> turn = ConversationTurn::make(role, text, m_platform.clock.now(), wasInterrupted);
    if (!turn)
        return;
    appendKeepingLatest(m_voiceSessionTurns, std::move(*turn));
    touch(Field::voiceSessionTurns);
}

void AppModel::setVoiceTurnSettings(const VoiceTurnSettings &settings)
{
    // Compared before the assignment, after which the two would be equal and nothing would be
    // saved.
    const bool altered = settings != m_voiceTurnSettings;
    assign(Field::voiceTurnSettings, m_voiceTurnSettings, settings);
    // The store keeps the normalized form; the field keeps the value as assigned.
    if (altered)
        m_voiceTurnSettingsStore.save(settings);
}

void AppModel::refreshVoiceDiagnostics()
{
    using Layer = VoiceDiagnosticItem::Layer;
    using State = ReadinessItem::State;
    const bool systemVoice = m_voiceConfig.providerID == kSystemVoiceProviderID;
    // Readiness is read from status texts: the provider test must begin with "connected" in any
    // case, the voice key status must equal the saved text, and the voice test must contain
    // "played" in lower case. Rewording those statuses changes the result here.
    const bool tested = text::lowered(m_providerTestStatus).startsWith(u"connected"_s);
    const bool voiceKeySaved = m_voiceAPIKeyStatus == kVoiceKeySavedStatus;
    const bool played = m_voiceTestStatus.contains(u"played"_s);

    // With the system voice, speech output and playback count as ready without a key or a test.
    // The microphone and recognizer rows pass on the stored permission states, so they are only as
    // fresh as the last permission refresh.
    assign(Field::voiceDiagnostics, m_voiceDiagnostics,
           QList<VoiceDiagnosticItem>{
               {u"microphone"_s, Layer::microphone, m_microphonePermissionDetail, m_microphonePermissionState},
               {u"stt"_s, Layer::speechToText, m_speechPermissionDetail, m_speechPermissionState},
               {u"model"_s, Layer::aiModel,
                tested ? u"Connected to "_s + m_providerConfig.providerName + u"."_s : m_providerTestStatus,
                tested ? State::ready : State::warning},
               {u"tts"_s, Layer::textToSpeech, systemVoice ? u"Using system voice."_s : m_voiceAPIKeyStatus,
                systemVoice || voiceKeySaved ? State::ready : State::warning},
               {u"playback"_s, Layer::playback, m_voiceTestStatus,
                played || systemVoice ? State::ready : State::warning},
               {u"interruption"_s, Layer::interruption, u"Stop button and speech interruption are wired."_s,
                State::ready},
           });
}

} // namespace tavro
