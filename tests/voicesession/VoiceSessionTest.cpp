/*
 * Drives the app model through dictation, Live Talk, spoken replies and permission refusals, with
 * the test playing both recognizer and synthesizer. A typical test opens a listening session,
 * delivers results by hand, moves the fake clock and checks the model's state together with the
 * recorded hints, turn states and log. Results and completions are posted to the main thread, so
 * an expectation about them holds once settle() or advance() has run. The suite names are aliases
 * of shared fixtures; the answered one adds a local chat server, so a sent turn gets a real reply.
 * Timer tests stop one millisecond short of a delay and then step over it, which pins the exact
 * value.
 */
#include "VoiceSessionSupport.h"

#include "core/TextUtils.h"
#include "models/KeyStatusTexts.h"
#include "models/StoredText.h"
#include "support/Coro.h"

#include <QThread>

#include <algorithm>
#include <thread>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Authorization = SpeechRecognizer::Authorization;

using test::kLiveTalkHint;

using Dictation = test::VoiceSessionTest;
using LiveTalk = test::VoiceSessionTest;
using Speech = test::VoiceSessionTest;
using Permissions = test::VoiceSessionTest;
using AnsweredLiveTalk = test::AnsweredVoiceSessionTest;

TEST_F(Dictation, TheTranscriptFillsTheFieldAndIsSentWhenTheUserStops)
{
    m->setTypedMessage(u"typed before"_s);
    listen();
    ASSERT_EQ(recognitions(), 1);
    EXPECT_TRUE(h.recognizer.isCapturing());
    EXPECT_TRUE(logged(u"Voice listening started."_s));
    EXPECT_FALSE(Probe::listeningTimeoutArmed(*m)) << "dictation has no time-out";

    hear(u"open"_s);
    EXPECT_EQ(m->typedMessage(), u"open"_s) << "the first result replaces what was typed";
    hear(u"open the browser"_s);
    EXPECT_EQ(m->voiceHint(), u"Heard: open the browser"_s);
    // Sixty seconds is well past the 22 s after which Live Talk's listening time-out acts, so a
    // time-out armed for dictation by mistake would show here.
    advance(60s);
    EXPECT_TRUE(m->isListening()) << "dictation lasts until the user stops it";

    m->stopListeningAndSend();
    EXPECT_FALSE(m->isListening());
    EXPECT_TRUE(h.recognizer.tasks().first().request->ended);
    EXPECT_FALSE(*h.recognizer.tasks().first().cancelled) << "the recognition finishes the utterance";
    EXPECT_FALSE(h.recognizer.isCapturing());
    EXPECT_TRUE(logged(u"Voice listening stopped."_s));
    settle(); // the final result
    // The recorded lists are searched rather than the current hint and state, because sending goes
    // on within the same settle() and may already have replaced both.
    EXPECT_TRUE(hints.contains(u"Thinking..."_s)) << "handed to sending";
    EXPECT_TRUE(states.contains(VoiceTurnState::processing));
}

// What is sent is the recognizer's final result for the whole utterance, which comes once
// the audio has ended, not the last partial one.
TEST_F(Dictation, SendingWaitsForTheFinalResultOfTheWholeUtterance)
{
    // With the double's automatic final result off, the test chooses when it comes. The partial
    // and final words differ on purpose, so the message sent shows which of them was used.
    h.recognizer.finalWhenAudioEnds = false;
    listen();
    hear(u"built in detail"_s);
    m->stopListeningAndSend();
    settle();
    EXPECT_FALSE(hints.contains(u"Thinking..."_s)) << "nothing is sent before the final result";
    EXPECT_FALSE(m->isListening());
    // Index 0 names the recognition explicitly. Its session no longer listens, yet this result
    // must still be accepted because a send is waiting for it.
    hear(u"open google"_s, true, 0);
    EXPECT_TRUE(hints.contains(u"Thinking..."_s));
    const auto sent = std::ranges::find_if(m->messages(), [](const ChatMessage &c) { return c.role == ChatMessage::Role::user; });
    ASSERT_NE(sent, m->messages().cend());
    EXPECT_EQ(sent->content, u"open google"_s);
    // The wait is used up by the first final result. A second one from the same recognition must
    // not become another user message, so the count stays at one.
    hear(u"open google again"_s, true, 0);
    EXPECT_EQ(std::ranges::count_if(m->messages(), [](const ChatMessage &c) { return c.role == ChatMessage::Role::user; }), 1);
}

// The fallback wait is 1500 ms from the stop: after 1499 ms nothing has been handed on, and the
// next millisecond sends the last partial words. They take the same path as a final result, so
// "seven" still becomes "7".
TEST_F(Dictation, WithoutAFinalResultInTimeTheWordsHeardAreSent)
{
    h.recognizer.finalWhenAudioEnds = false;
    listen();
    hear(u"click element seven"_s);
    m->stopListeningAndSend();
    advance(1499ms);
    EXPECT_FALSE(hints.contains(u"Thinking..."_s));
    advance(1ms);
    EXPECT_TRUE(hints.contains(u"Thinking..."_s));
    EXPECT_TRUE(std::ranges::any_of(m->messages(), [](const ChatMessage &c) {
        return c.role == ChatMessage::Role::user && c.content == u"click element 7"_s;
    })) << "numbers reach the planner as digits";
}

// The user ends the turn otherwise while the final result is on its way.
TEST_F(Dictation, ASendWaitingForTheFinalResultEndsWithAStopOrGoesWithTheNextListening)
{
    h.recognizer.finalWhenAudioEnds = false;
    // The first half runs in Live Talk because stopConversationMode() is the stop being tested;
    // the second half uses plain dictation, where a new listening session overtakes the waiting
    // send.
    liveTalk();
    hear(u"what is the weather"_s);
    m->stopListeningAndSend();
    m->stopConversationMode();
    hear(u"what is the weather today"_s, true, 0);
    // Two seconds is past the 1500 ms fallback, so this rules out both ways of sending: the late
    // final result and the timer that would have sent the partial words.
    advance(2s);
    EXPECT_FALSE(hints.contains(u"Thinking..."_s)) << "stopped: nothing is sent";

    listen();
    hear(u"tell me a joke"_s);
    m->stopListeningAndSend();
    listen(); // the next turn starts before the final result came
    // The clock has not moved since the stop, so it was the new start that released the waiting
    // words. They must go out before the new session takes over the transcript, or the user's turn
    // would be lost.
    EXPECT_TRUE(std::ranges::any_of(m->messages(), [](const ChatMessage &c) {
        return c.role == ChatMessage::Role::user && c.content == u"tell me a joke"_s;
    }));
    // Sending the older turn must not end the session that has just begun.
    EXPECT_TRUE(m->isListening());
}

// A start while already listening must leave the running session alone. A restart would show as a
// new generation, another log line or a second recognition, so all three are compared.
TEST_F(Dictation, ASecondStartChangesNothing)
{
    listen();
    const quint64 generation = Probe::listeningGeneration(*m);
    const auto lines = m->logs().size();
    listen();
    EXPECT_EQ(Probe::listeningGeneration(*m), generation);
    EXPECT_EQ(m->logs().size(), lines);
    EXPECT_EQ(recognitions(), 1);
}

// The toggle is pressed three times: it ends Live Talk's listening, then starts plain dictation
// with Live Talk off, then stops that dictation. Unlike stopListeningAndSend(), it leaves the
// transcript in the field for the user to edit or send.
TEST_F(Dictation, ToggleStopsWithoutSendingAndTurnsLiveTalkOff)
{
    liveTalk();
    m->toggleDictation(); // listening: stops
    EXPECT_FALSE(m->isListening());
    m->toggleDictation(); // not listening: push-to-talk without Live Talk
    settle();
    EXPECT_FALSE(m->isConversationMode());
    EXPECT_TRUE(m->isListening());
    hear(u"remind me tomorrow"_s);
    m->toggleDictation();
    EXPECT_EQ(m->typedMessage(), u"remind me tomorrow"_s) << "kept in the field, unsent";
    EXPECT_EQ(m->voiceHint(), u"Dictation stopped."_s);
    EXPECT_TRUE(logged(u"Voice dictation stopped."_s));
}

TEST_F(Dictation, ResultsOfAnEndedSessionAreDropped)
{
    listen();
    // With no words heard there is nothing to wait for, so the stop ends the session with a hint.
    // That is the difference from a stop after speech, where a late final result is still wanted.
    m->stopListeningAndSend(); // nothing heard
    hear(u"late words"_s, true, 0);
    EXPECT_EQ(m->typedMessage(), QString()) << "a result after the stop carries text but is ignored";
    EXPECT_EQ(m->voiceHint(), u"I did not hear anything."_s);

    // Listening again: the first session's recognition still calls back.
    listen();
    ASSERT_EQ(recognitions(), 2);
    // Two recognitions now exist, and index 0 addresses the older one. Both its text and its
    // failure must be ignored: the text would overwrite the field, and the failure would end a
    // session it does not belong to.
    hear(u"stale"_s, false, 0);
    h.recognizer.deliver({std::nullopt, u"stale failure"_s}, 0);
    settle();
    EXPECT_TRUE(m->isListening());
    EXPECT_EQ(m->typedMessage(), QString());
    hear(u"fresh"_s);
    EXPECT_EQ(m->typedMessage(), u"fresh"_s);
}

TEST_F(Dictation, AResultFromTheRecognizersThreadReachesTheModelOnTheMainThread)
{
    listen();
    Qt::HANDLE seenOn = nullptr;
    // The lambda is connected without a context object, so Qt calls it directly on the thread that
    // emits the signal. The recorded id is therefore that of the thread on which the model
    // changed.
    QObject::connect(m, &AppModel::changed, [&](AppModel::Field field) {
        if (field == AppModel::Field::typedMessage)
            seenOn = QThread::currentThreadId();
    });
    std::thread recognizerThread(
        [this] { h.recognizer.deliver({SpeechRecognitionUpdate{u"open mail"_s, false}, std::nullopt}); });
    // Joining first guarantees that the delivery is over while the main event loop has not yet
    // run. The field being still empty then proves that the result was posted, not applied in
    // place.
    recognizerThread.join();
    EXPECT_EQ(m->typedMessage(), QString()) << "nothing is touched on the recognizer's thread";
    settle();
    EXPECT_EQ(m->typedMessage(), u"open mail"_s);
    EXPECT_EQ(seenOn, QThread::currentThreadId());
}

TEST_F(AnsweredLiveTalk, ATurnIsSentAfterTheSilenceDelayAndTheReplyIsSpokenThenListeningResumes)
{
    queueAnswer(u"It is **sunny** today."_s);
    liveTalk();
    EXPECT_TRUE(logged(u"Conversation mode started."_s));
    EXPECT_TRUE(hints.contains(u"Live Talk is on. Speak naturally."_s));
    EXPECT_EQ(m->voiceHint(), kLiveTalkHint);

    hear(u"what is the"_s);
    advance(500ms);
    hear(u"what is the weather"_s);
    // 1649 ms have now passed since the first result but 1149 ms since the second. Had the first
    // result's timer been kept, the turn would have gone out at 1150 ms with half the sentence.
    advance(1149ms);
    EXPECT_TRUE(m->isListening()) << "each new result restarts the 1.15 s wait";
    advance(1ms);
    EXPECT_FALSE(m->isListening()) << "sent once, 1.15 s after the second result";
    EXPECT_EQ(Probe::lastConversationSubmittedText(*m), u"what is the weather"_s);
    EXPECT_TRUE(hints.contains(u"Thinking..."_s));
    EXPECT_EQ(recognitions(), 1);

    // The provider's answer arrives over the local server and is spoken.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m->isSpeaking(); }, 10000));
    // The reply was awaited in real time, because it travels over a socket, while the model's
    // timers follow the fake clock. The message keeps its Markdown for the chat; the asterisks are
    // dropped just from the text given to the synthesizer.
    EXPECT_EQ(m->messages().last().content, u"It is **sunny** today."_s);
    EXPECT_TRUE(m->isSpeaking());
    EXPECT_EQ(m->voiceHint(), u"Speaking. Tap mic or waveform to interrupt."_s);
    ASSERT_FALSE(h.synthesizer.utterances().isEmpty());
    EXPECT_EQ(h.synthesizer.utterances().last().text, u"It is sunny today."_s) << "cleaned for speech";
    EXPECT_FLOAT_EQ(h.synthesizer.utterances().last().rate, 188.0f);

    h.synthesizer.finish();
    settle();
    EXPECT_FALSE(m->isSpeaking());
    EXPECT_EQ(m->voiceHint(), u"Ready for your reply."_s);
    // The end of speech does not open the microphone at once: the restart delay is 280 ms, checked
    // here at 279 and 280.
    advance(279ms);
    EXPECT_FALSE(m->isListening());
    advance(1ms);
    EXPECT_TRUE(m->isListening()) << "listening resumes after the restart delay";
    EXPECT_EQ(recognitions(), 2);
    EXPECT_EQ(m->typedMessage(), QString());
    EXPECT_EQ(Probe::lastConversationSubmittedText(*m), QString()) << "emptied for the new session";
}

// A long spoken reply went whole into every later Live Talk request, twice: as a turn of the
// voice prompt and as a message. Both go as the session archive keeps the reply.
TEST_F(AnsweredLiveTalk, TheTurnAfterAVeryLongReplySendsItAsStored)
{
    // The sentence has 49 characters, so the reply is 980,000 characters long. It ends in a space,
    // which is why the chat's copy is compared with the trimmed text.
    const QString story = u"and the tide came in over the sand, wave on wave "_s.repeated(20'000);
    queueAnswer(story);
    liveTalk();
    hear(u"tell me the whole story"_s);
    advance(1150ms);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m->isSpeaking(); }, 10000));
    EXPECT_EQ(m->messages().last().content, text::trimmed(story)) << "the chat shows it whole";
    h.synthesizer.finish();
    settle();
    advance(280ms);
    ASSERT_TRUE(m->isListening());

    queueAnswer(u"The sea won."_s);
    hear(u"and in short please"_s);
    advance(1150ms);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m->messages().last().content == u"The sea won."_s; }, 10000));
    ASSERT_EQ(h.server.requests().size(), 2);
    const QByteArray &body = h.server.requests()[1].body;
    // The request carries the reply twice, so the bound leaves room for two stored copies and one
    // more limit's worth for the prompt and the other messages. One uncut copy of the reply would
    // break it.
    EXPECT_LT(body.size(), 3 * kStoredMessageLimit) << "a reply of " << story.size() << " characters";

    const auto archived = std::ranges::find_if(m->sessionArchive(), [](const SessionArchiveEntry &e) {
        return e.role == ChatMessage::Role::assistant && e.text.startsWith(u"and the tide"_s);
    });
    ASSERT_NE(archived, m->sessionArchive().cend());
    ASSERT_LT(archived->text.size(), story.size());
    const QJsonArray sent = QJsonDocument::fromJson(body).object().value(u"messages"_s).toArray();
    ASSERT_GE(sent.size(), 3);
    // The newline after the archived text matters: it shows that the turn ends where the stored
    // text ends, so a longer copy that merely begins the same way does not pass.
    EXPECT_TRUE(sent[0].toObject().value(u"content"_s).toString().contains(u"\nTavro: "_s + archived->text + u'\n'))
        << "the turn in the voice prompt";
    // The last message is the user's new turn, so the one before it is the long reply. The size
    // check above keeps both indexes in range.
    const QString message = sent[sent.size() - 2].toObject().value(u"content"_s).toString();
    // The texts are compared inside EXPECT_TRUE so that a failure prints their two lengths and not
    // the texts themselves.
    EXPECT_TRUE(message == archived->text) << "the message: " << message.size() << " characters sent, "
                                           << archived->text.size() << " stored";
}

TEST_F(LiveTalk, AFinalResultWithTooFewWordsKeepsListening)
{
    liveTalk();
    hear(u"hello"_s);
    EXPECT_FALSE(Probe::autoSendArmed(*m)) << "one partial word schedules nothing";
    hear(u"hello"_s, true);
    EXPECT_TRUE(Probe::autoSendArmed(*m));
    const quint64 generation = Probe::listeningGeneration(*m);
    // Earlier hints are cleared so that the exact list below shows both the new hints and their
    // order: the short remark first, then the usual prompt of the new session.
    hints.clear();
    advance(549ms);
    EXPECT_EQ(recognitions(), 1);
    advance(1ms);
    EXPECT_EQ(hints, (QStringList{u"I only caught a little. Keep going."_s, kLiveTalkHint}));
    EXPECT_TRUE(m->isListening());
    EXPECT_EQ(recognitions(), 2) << "a new listening session";
    EXPECT_EQ(Probe::listeningGeneration(*m), generation + 2);
    EXPECT_EQ(m->typedMessage(), u"hello"_s) << "kept until the new session's first result";
    hear(u"hello there"_s);
    EXPECT_EQ(m->typedMessage(), u"hello there"_s);
}

TEST_F(LiveTalk, TheSentTranscriptIsRememberedUntilTheNextSessionBegins)
{
    liveTalk();
    hear(u"open the editor"_s, true);
    advance(550ms);
    ASSERT_FALSE(m->isListening());
    EXPECT_EQ(Probe::lastConversationSubmittedText(*m), u"open the editor"_s);
    // The generation is taken after the turn was sent. One second is longer than the 550 ms delay
    // after a final result, so a send scheduled by the repeated result would have moved it.
    const quint64 sends = Probe::sendGeneration(*m);
    // The ended session repeats its final result: nothing is scheduled again.
    hear(u"open the editor"_s, true, 0);
    advance(1s);
    EXPECT_EQ(Probe::sendGeneration(*m), sends);
    m->startListening();
    settle();
    EXPECT_EQ(Probe::lastConversationSubmittedText(*m), QString());
}

// Silence does not end Live Talk: the time-out changes the hint and arms itself again. The second
// 22 s show that this holds beyond the first time, and the single recognition shows that no new
// session was opened.
TEST_F(LiveTalk, TheTimeOutWithoutSpeechWaitsAgain)
{
    liveTalk();
    EXPECT_TRUE(Probe::listeningTimeoutArmed(*m));
    advance(22s);
    EXPECT_TRUE(m->isListening());
    EXPECT_EQ(m->voiceHint(), u"Still here. Start talking when you are ready."_s);
    EXPECT_TRUE(Probe::listeningTimeoutArmed(*m));
    advance(22s);
    EXPECT_TRUE(m->isListening());
    EXPECT_EQ(recognitions(), 1) << "the same session goes on";
}

TEST_F(LiveTalk, TheTimeOutWithSpeechSendsWhatWasHeard)
{
    VoiceTurnSettings slow = m->voiceTurnSettings();
    // The setting is in seconds. Its usual 1.15 s would send the turn long before the 22 s
    // listening time-out; at 40 s the time-out is what sends it.
    slow.silenceDelay = 40; // the time-out comes first
    m->setVoiceTurnSettings(slow);
    liveTalk();
    hear(u"tell me a joke"_s);
    advance(21999ms);
    EXPECT_TRUE(m->isListening());
    advance(1ms);
    EXPECT_FALSE(m->isListening());
    EXPECT_EQ(Probe::lastConversationSubmittedText(*m), u"tell me a joke"_s);
    EXPECT_TRUE(hints.contains(u"Thinking..."_s)) << "handed to sending";
    EXPECT_TRUE(states.contains(VoiceTurnState::processing));
    EXPECT_TRUE(std::ranges::any_of(m->messages(), [](const ChatMessage &message) {
        return message.role == ChatMessage::Role::user && message.content == u"tell me a joke"_s;
    })) << "the heard words are the user's turn";
    EXPECT_EQ(m->typedMessage(), QString());
    EXPECT_FALSE(Probe::autoSendArmed(*m)) << "the pending auto-send went with the stop";
}

TEST_F(LiveTalk, StoppingEndsListeningAndDisarmsTheTimers)
{
    liveTalk();
    hear(u"book a table"_s);
    // The timer has to be armed before the stop, or the check that it was disarmed would prove
    // nothing.
    ASSERT_TRUE(Probe::autoSendArmed(*m));
    m->stopConversationMode();
    EXPECT_FALSE(Probe::autoSendArmed(*m));
    EXPECT_FALSE(Probe::listeningTimeoutArmed(*m));
    EXPECT_FALSE(h.recognizer.isCapturing());
    EXPECT_TRUE(logged(u"Conversation mode stopped."_s));
    // Thirty seconds covers both the auto-send delay and the 22 s time-out, so either timer, if
    // left running, would have replaced the hint by now.
    advance(30s);
    EXPECT_EQ(m->voiceHint(), u"Conversation mode stopped."_s) << "no timer acted";
}

TEST_F(LiveTalk, ARefusalWithoutAISetupStartsNothing)
{
    ASSERT_TRUE(m->setupNeedsAttention());
    // This is the entry that checks the setup first. The bench's liveTalk() goes through
    // beginConversationMode() instead, which lets the other tests run Live Talk without a chat
    // provider.
    m->startConversationMode();
    EXPECT_EQ(m->status(), AppStatus::failed);
    EXPECT_FALSE(m->isConversationMode());
    EXPECT_FALSE(m->isListening());
    EXPECT_EQ(recognitions(), 0);
}

TEST_F(LiveTalk, AReplyEndingAfterLiveTalkStoppedDoesNotResumeListening)
{
    liveTalk();
    // Nothing was heard, so this merely closes the microphone while Live Talk stays on, the state
    // in which a reply gets spoken. The speech tests below prepare themselves the same way.
    m->stopListeningAndSend();
    reply(u"Here you go."_s);
    m->stopConversationMode();
    EXPECT_TRUE(m->isSpeaking()) << "the reply is not interrupted";
    h.synthesizer.finish();
    settle();
    // One second is well past the 280 ms restart delay, so a pending restart of listening would
    // have happened.
    advance(1s);
    EXPECT_FALSE(m->isListening());
    EXPECT_EQ(m->voiceHint(), u"Voice ready."_s);
}

TEST_F(Speech, InterruptingARepliesStopsItRecordsTheTurnAndListens)
{
    liveTalk();
    m->stopListeningAndSend();
    reply(u"A long answer about many things."_s);
    // Earlier steps may have stopped the synthesizer already, so the count is compared with this
    // value and not with zero.
    const int stopsBefore = h.synthesizer.stopCount();
    m->startListening();
    settle();
    EXPECT_FALSE(m->isSpeaking());
    EXPECT_TRUE(m->isListening());
    EXPECT_GT(h.synthesizer.stopCount(), stopsBefore);
    EXPECT_TRUE(logged(u"Speech interrupted by user."_s));
    ASSERT_EQ(m->voiceSessionTurns().size(), 1);
    EXPECT_EQ(m->voiceSessionTurns().first().text, u"Assistant speech was interrupted by the user."_s);
    EXPECT_TRUE(m->voiceSessionTurns().first().wasInterrupted);
    EXPECT_EQ(m->voiceSessionTurns().first().role, ConversationTurn::Role::assistant);

    // The interrupted utterance's end arrives late.
    h.synthesizer.finishUtterance(0);
    // The completion belongs to a reply that is already over. Taken as current, it would move the
    // turn away from listening while the user speaks.
    settle();
    EXPECT_TRUE(m->isListening());
    EXPECT_EQ(m->voiceTurnState(), VoiceTurnState::listening);
    EXPECT_FALSE(Probe::speechWatchdogArmed(*m));
}

TEST_F(Speech, ALateEndOfAnEarlierReplyLeavesTheNewerOneSpeaking)
{
    liveTalk();
    m->stopListeningAndSend();
    reply(u"First answer."_s);
    reply(u"Second answer."_s);
    ASSERT_EQ(h.synthesizer.utterances().size(), 2);
    // The end of the first utterance must not close the second reply's session. Otherwise the
    // microphone would open 280 ms later, while the assistant is still talking; the second waited
    // below would reveal that.
    h.synthesizer.finishUtterance(0);
    settle();
    advance(1s);
    EXPECT_TRUE(m->isSpeaking());
    EXPECT_FALSE(m->isListening());
    h.synthesizer.finish();
    settle();
    EXPECT_FALSE(m->isSpeaking());
}

// The synthesizer never reports an end here, and without the watchdog the model would stay in the
// speaking state. Closing the session follows the normal road, so listening resumes after the same
// 280 ms as after a finished reply.
TEST_F(Speech, TheWatchdogClosesASessionWhoseEndNeverCameAndLiveTalkListensAgain)
{
    liveTalk();
    m->stopListeningAndSend();
    reply(u"Done."_s); // short: the 10 s floor
    advance(9999ms);
    EXPECT_TRUE(m->isSpeaking());
    advance(1ms);
    EXPECT_FALSE(m->isSpeaking());
    EXPECT_TRUE(logged(u"Speech watchdog closed a stale voice session."_s));
    advance(280ms);
    EXPECT_TRUE(m->isListening());
}

TEST_F(Speech, TheWatchdogDelayFollowsTheSpokenLength)
{
    // The delay is the spoken length divided by 11, plus 8, in seconds, and not less than 10. 22
    // characters give exactly 10 s, 418 give 38 + 8 = 46 s, and an empty reply, spoken as a
    // sentence of 30 characters, gives 10.727 s.
    const struct {
        QString text;
        std::chrono::milliseconds delay;
    } cases[] = {
        {QString(21, u'a') + u"."_s, 10s},           // 22 characters: the floor
        {QString(417, u'b') + u"."_s, 46s},          // 418 / 11 + 8
        {QString(), 10727ms},                         // the cleaner's 30-character sentence
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.size());
        liveTalk();
        m->stopListeningAndSend();
        reply(c.text);
        ASSERT_TRUE(m->isSpeaking());
        advance(c.delay - 1ms);
        EXPECT_TRUE(m->isSpeaking());
        advance(1ms);
        EXPECT_FALSE(m->isSpeaking());
        // All cases share one model. Leaving Live Talk here keeps the restart of listening that
        // follows a reply from running into the next case.
        m->stopConversationMode();
    }
}

// Compare with an interrupted reply: when nothing is being said, no interrupted turn is recorded
// and the turn state stays, though the generation still advances by one.
TEST_F(Speech, StopSpeakingWhenSilentOnlyMovesTheGenerationOn)
{
    const quint64 generation = Probe::speechGeneration(*m);
    const VoiceTurnState state = m->voiceTurnState();
    Probe::stopSpeaking(*m);
    EXPECT_EQ(Probe::speechGeneration(*m), generation + 1);
    EXPECT_EQ(m->voiceTurnState(), state);
    EXPECT_TRUE(m->voiceSessionTurns().isEmpty());
}

// Turns are trimmed before they are kept, and text that is only white space is not kept. The
// seventeenth turn pushes out the oldest, so the list runs from "turn 2" to "turn 17".
TEST_F(Speech, TheVoiceSessionKeepsTheLatest16NonBlankTurns)
{
    Probe::rememberVoiceTurn(*m, ConversationTurn::Role::user, u"  \n "_s);
    EXPECT_TRUE(m->voiceSessionTurns().isEmpty());
    for (int i = 1; i <= 17; ++i)
        Probe::rememberVoiceTurn(*m, ConversationTurn::Role::user, u" turn %1 "_s.arg(i));
    ASSERT_EQ(m->voiceSessionTurns().size(), 16);
    EXPECT_EQ(m->voiceSessionTurns().first().text, u"turn 2"_s);
    EXPECT_EQ(m->voiceSessionTurns().last().text, u"turn 17"_s);
}

TEST_F(Speech, NothingIsSpokenOutsideLiveTalkOrWhenNotAsked)
{
    reply(u"Outside Live Talk."_s);
    EXPECT_FALSE(m->isSpeaking());
    EXPECT_TRUE(h.synthesizer.utterances().isEmpty());
}

TEST_F(Speech, ACloudVoiceWithoutAKeyFallsBackAndSaysSo)
{
    VoiceConfiguration cloud = m->voiceConfig();
    cloud.providerID = u"openai"_s;
    cloud.providerName = u"OpenAI TTS"_s;
    // The cloud voice points at the local server, so a request sent in spite of the missing key
    // would be recorded there. The empty request list below depends on this.
    cloud.baseURL = h.server.baseAddress(u"/v1"_s);
    m->setVoiceConfig(cloud);
    liveTalk();
    m->stopListeningAndSend();
    reply(u"Hello."_s);
    EXPECT_EQ(m->voiceTestStatus(), u"Voice API key missing. Using system voice."_s);
    EXPECT_TRUE(logged(u"Voice fallback used."_s));
    EXPECT_TRUE(h.server.requests().isEmpty());
    ASSERT_FALSE(h.synthesizer.utterances().isEmpty());
    h.synthesizer.finish();
    settle();
    EXPECT_FALSE(m->isSpeaking()) << "the session still ends through the completion";
}

TEST_F(Permissions, ADeniedMicrophoneRefusesBeforeAnythingStarts)
{
    h.recognizer.microphone = Authorization::denied;
    liveTalk();
    const QString guidance = u"No microphone found. Choose one in the desktop's sound settings."_s;
    EXPECT_EQ(m->voiceHint(), guidance);
    EXPECT_EQ(m->status(), AppStatus::failed);
    EXPECT_EQ(m->voiceTurnState(), VoiceTurnState::failed);
    EXPECT_FALSE(m->isConversationMode()) << "a failure always ends Live Talk";
    EXPECT_FALSE(m->isListening());
    // No recognition and no capture means that the permission is checked before the microphone is
    // opened, so a refusal leaves nothing to be shut down.
    EXPECT_EQ(recognitions(), 0);
    EXPECT_EQ(h.recognizer.captureStarts(), 0);
    EXPECT_TRUE(logged(u"Voice listening failed: "_s + guidance));
}

// No sound source at all: the recognizer's microphone is only "not asked yet", as the
// desktop's recognizer reports it then. Every road to listening (Live Talk from the menu,
// the talk key or the icon; the microphone buttons) refuses at once, in the checklist's words.
TEST_F(Permissions, WithoutAMicrophoneEveryRoadSaysSoInTheChecksWords)
{
    h.permissionProbe.microphone = false;
    h.recognizer.microphone = Authorization::notDetermined;
    // A saved key and a passed provider test satisfy the setup check. Without them
    // startConversationMode() would refuse for the missing setup and never reach the microphone.
    Probe::setApiKeyStatus(*m, kProviderKeySavedStatus);
    Probe::setProviderTestStatus(*m, u"Connected to Local."_s);
    ASSERT_FALSE(m->setupNeedsAttention());
    m->refreshPrivacyPermissionStatus();
    const QString words = m->microphonePermissionDetail();
    EXPECT_EQ(words, u"No microphone found. Choose one in the desktop's sound settings."_s);
    const std::pair<const char *, std::function<void()>> roads[] = {
        {"Live Talk", [&] { m->startConversationMode(); }},
        {"dictation", [&] { m->toggleDictation(); }},
        {"the microphone button", [&] { m->startListening(); }},
    };
    for (const auto &[road, take] : roads) {
        SCOPED_TRACE(road);
        // The model is reused for all the roads, so messages pile up. Counting from here shows
        // that each refusal posts exactly one message, even when the road before it has already
        // failed.
        const qsizetype posted = m->messages().size();
        take();
        settle();
        EXPECT_EQ(m->voiceHint(), words);
        EXPECT_EQ(m->voiceTurnState(), VoiceTurnState::failed);
        EXPECT_FALSE(m->isListening());
        EXPECT_FALSE(m->isConversationMode());
        ASSERT_EQ(m->messages().size(), posted + 1);
        EXPECT_EQ(m->messages().last().content, u"Voice input is not ready yet: "_s + words);
    }
    EXPECT_EQ(recognitions(), 0);
    EXPECT_EQ(h.recognizer.prompts, QStringList{}) << "nothing is asked that cannot help";
}

TEST_F(Permissions, GuidanceNamesTheSettingThatIsOff)
{
    using Snapshot = SpeechInputService::AuthorizationSnapshot;
    // The snapshot holds speech first and the microphone second. When both are denied, the speech
    // recognizer is named; the microphone is named once speech is authorized. Restricted counts
    // like denied, and with both authorized the guidance is a general one.
    const struct {
        Snapshot snapshot;
        QString starts;
    } cases[] = {
        {{Authorization::denied, Authorization::denied}, u"The speech recognizer's model files are missing."_s},
        {{Authorization::restricted, Authorization::authorized}, u"The speech recognizer's model files are missing."_s},
        {{Authorization::authorized, Authorization::restricted}, u"No microphone found."_s},
        {{Authorization::authorized, Authorization::authorized}, u"Voice input is unavailable right now."_s},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(AppModel::permissionGuidance(c.snapshot).startsWith(c.starts)) << c.starts.toStdString();
}

TEST_F(Permissions, ARefusalAtThePromptEndsTheSession)
{
    h.recognizer.speech = Authorization::notDetermined;
    listen();
    EXPECT_EQ(m->voiceHint(), u"Requesting microphone and speech access..."_s);
    // The session already counts as listening while the prompt is open, before access is granted.
    // A refusal therefore has to end it, not merely show a hint.
    EXPECT_TRUE(m->isListening());
    ASSERT_EQ(h.recognizer.prompts, QStringList{u"speech"_s});
    h.recognizer.answerSpeechPrompt(Authorization::denied);
    settle();
    EXPECT_FALSE(m->isListening());
    EXPECT_EQ(m->voiceHint(), u"The speech recognizer's model files are missing. Install pocketsphinx-en-us."_s);
    EXPECT_EQ(m->status(), AppStatus::failed);
}

} // namespace

namespace {

// Live Talk over the harness's doubles, in a safety mode of the test's choosing.
struct ModeLiveTalk : test::VoiceBench {
    explicit ModeLiveTalk(SafetyMode mode)
    {
        // The mode is set before Live Talk begins, so the first turn heard is already judged by
        // it.
        m->setSafetyMode(mode);
        liveTalk();
    }
    // The turn is heard (both searches agreeing, for near certain), sent after the final
    // delay, and its task runs to its end.
    void say(const QString &words)
    {
        // The bench's hear() passes no command reading, and under autopilotSafe a website request
        // heard that way waits for Confirm. The near certain reading lets "open youtube" run to
        // completion.
        h.recognizer.deliver({SpeechRecognitionUpdate{words, true}, std::nullopt,
                              SpeechRecognizer::HeardCommand{words, false, 0, 1, 1, 1, 1}});
        settle();
        // The setting is in seconds as a floating-point number. It is rounded because a product
        // just below a whole number would be cut to one millisecond less, and the timer would not
        // fire. The loop below gives a task up to 40 steps of 50 ms, 2 s in all, and stops as soon
        // as it is over, so a stuck task fails the status check instead of hanging the test.
        advance(std::chrono::milliseconds(std::llround(m->voiceTurnSettings().finalTranscriptDelay * 1000)));
        // The desktop action's cursor moves on the model's clock.
        for (int i = 0; i < 40 && (m->status() == AppStatus::thinking || m->status() == AppStatus::working); ++i)
            advance(50ms);
    }
    void restartDelay()
    {
        advance(std::chrono::milliseconds(std::llround(m->voiceTurnSettings().restartListeningDelay * 1000)));
    }
};

} // namespace

// A turn that ends without speaking (an action's outcome, a preview waiting for
// confirmation, a pause or continue) hands the microphone back as a spoken one does.
TEST(LiveTalkTurns, ATurnThatEndsWithoutSpeakingListensAgain)
{
    const struct {
        const char *name;
        SafetyMode mode;
        QString words;
        AppStatus status;
    } turns[] = {
        {"a website opened", SafetyMode::autopilotSafe, u"open youtube"_s, AppStatus::completed},
        {"a preview waiting for confirmation", SafetyMode::askBeforeActions, u"open youtube"_s,
         AppStatus::waitingForConfirmation},
        {"pause", SafetyMode::autopilotSafe, u"pause"_s, AppStatus::paused},
    };
    for (const auto &turn : turns) {
        SCOPED_TRACE(turn.name);
        // A fresh bench for each row keeps the count of recognitions meaningful: one for the turn
        // and one for the listening that resumes.
        ModeLiveTalk t(turn.mode);
        t.say(turn.words);
        EXPECT_EQ(t.m->status(), turn.status);
        EXPECT_FALSE(t.m->isSpeaking());
        // The microphone is still closed when the turn ends. Checking this first shows that the
        // restart delay, and not the turn itself, opens it again.
        EXPECT_FALSE(t.m->isListening());
        t.restartDelay();
        EXPECT_TRUE(t.m->isListening()) << t.m->voiceHint().toStdString();
        EXPECT_EQ(t.recognitions(), 2);
        EXPECT_EQ(t.m->voiceHint(), kLiveTalkHint);
        EXPECT_TRUE(t.m->isConversationMode());
    }
}

// Stop, pause and continue are sent as soon as Live Talk hears them, one word or not.
TEST(LiveTalkTurns, CommandWordsAreSentWhateverTheirLength)
{
    for (const bool isFinal : {true, false}) {
        SCOPED_TRACE(isFinal ? "final" : "partial");
        ModeLiveTalk stop(SafetyMode::autopilotSafe);
        // The word comes without a near certain reading and is capitalized, and it must act all
        // the same. A single partial word such as "hello" would not even arm the auto-send.
        stop.hear(u"Stop"_s, isFinal);
        EXPECT_TRUE(test::ModelProbe::autoSendArmed(*stop.m));
        // Two seconds is longer than either wait: 550 ms after a final result and 1.15 s after a
        // partial one.
        stop.advance(2s);
        EXPECT_EQ(stop.m->status(), AppStatus::stopped);
        EXPECT_FALSE(stop.m->isConversationMode()) << "stop ends Live Talk";
        EXPECT_FALSE(stop.hints.contains(u"I only caught a little. Keep going."_s));

        ModeLiveTalk pause(SafetyMode::autopilotSafe);
        pause.hear(u"pause"_s, isFinal);
        pause.advance(2s);
        EXPECT_TRUE(pause.m->isTaskPaused());
        pause.restartDelay(); // a partial one is sent once the final result has come
        pause.hear(u"continue"_s, isFinal);
        pause.advance(2s);
        // When the turn is sent after the clock has already jumped, its 280 ms restart delay
        // starts counting only then, so the clock must move once more before listening can resume.
        pause.restartDelay();
        EXPECT_FALSE(pause.m->isTaskPaused());
        EXPECT_TRUE(pause.m->isListening()) << "and listens for the next command";
        EXPECT_FALSE(pause.hints.contains(u"I only caught a little. Keep going."_s));
    }
    // Other single words still wait for more.
    ModeLiveTalk hello(SafetyMode::autopilotSafe);
    // The counterexample: "hello" is final too, but it is no command word, so after 550 ms it
    // brings the hint to go on talking instead of being sent.
    hello.hear(u"hello"_s, true);
    hello.advance(1s);
    EXPECT_TRUE(hello.hints.contains(u"I only caught a little. Keep going."_s));
}
