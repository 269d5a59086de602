/*
 * Puts a voice session through its events and checks the flags, turn state, hint and, where given,
 * app status that each one leaves behind. A table pairs a short script with the expected values,
 * and one loop gives each row its own VoiceBench, so rows share no session and can stand in any
 * order. Scripts act through bench helpers or directly on b.m, with settle() between steps whose
 * effects must land first. A second test uses the bench's recorded states to check a passing state
 * that the table, which looks only at the end, cannot show.
 */
#include "VoiceSessionSupport.h"

#include "support/Coro.h"

#include <functional>
#include <optional>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using test::VoiceBench;

const QString kDictationHint = u"Listening. Press send when ready."_s;
using test::kLiveTalkHint;

// Rows fill this by position, and the first three members are all bool, so reordering them would
// still compile while changing what every row checks.
struct Expect {
    bool listening = false;
    bool speaking = false;
    bool conversation = false;
    VoiceTurnState state = VoiceTurnState::idle;
    QString hint;
    // No value where the row leaves the status to another area.
    std::optional<AppStatus> status;
};

struct Row {
    const char *event;
    std::function<void(VoiceBench &)> run;
    Expect expect;
};

// Returns with the voice still speaking, as the beginSpeechSession row expects; a script that
// needs the speech to end calls synthesizer.finish() itself.
void testVoice(VoiceBench &b)
{
    test::await(b.m->testVoice(std::nullopt));
    VoiceBench::settle();
}

// Live Talk on, nothing heard yet and not listening: where a reply is spoken.
void liveTalkAfterSilence(VoiceBench &b)
{
    b.liveTalk();
    b.m->stopListeningAndSend();
    VoiceBench::settle();
}

TEST(VoiceStateTable, EveryEventLeavesTheVoiceFieldsAsTheTableSays)
{
    const QList<Row> rows = {
        {"startListening accepted", [](VoiceBench &b) { b.listen(); },
         {true, false, false, VoiceTurnState::listening, kDictationHint, AppStatus::listening}},
        {"startListening while a voice test speaks",
         [](VoiceBench &b) {
             // The expected fields equal those of a plain start, so nothing of the interrupted
             // speech may remain: speaking has to be false again.
             testVoice(b);
             b.listen();
         },
         {true, false, false, VoiceTurnState::listening, kDictationHint, AppStatus::listening}},
        {"recognition result accepted",
         [](VoiceBench &b) {
             b.listen();
             b.hear(u"open the browser"_s);
         },
         {true, false, false, VoiceTurnState::listening, u"Heard: open the browser"_s, AppStatus::listening}},
        {"empty recognition result",
         [](VoiceBench &b) {
             b.listen();
             // An empty result gets a hint of its own instead of "Heard: " followed by nothing,
             // and listening goes on.
             b.hear(QString());
         },
         {true, false, false, VoiceTurnState::listening, u"Listening. Speak naturally."_s, AppStatus::listening}},
        {"recognition failure in Live Talk",
         [](VoiceBench &b) {
             // Live Talk is on beforehand so that the row can show a failure ending the
             // conversation as well as the listening.
             b.liveTalk();
             b.failRecognition(u"Audio engine stopped."_s);
         },
         {false, false, false, VoiceTurnState::failed, u"Audio engine stopped."_s, AppStatus::failed}},
        {"stopListeningAndSend, nothing heard",
         [](VoiceBench &b) {
             b.listen();
             b.m->stopListeningAndSend();
             VoiceBench::settle(); // the recognizer's final result
         },
         {false, false, false, VoiceTurnState::idle, u"I did not hear anything."_s, AppStatus::idle}},
        {"stopListeningAndSend, too few words in Live Talk",
         [](VoiceBench &b) {
             b.liveTalk();
             // One word is too little to send here, so the session returns to listening; the same
             // word in the dictation row below moves on to processing.
             b.hear(u"hello"_s);
             b.m->stopListeningAndSend();
             VoiceBench::settle();
         },
         {true, false, true, VoiceTurnState::listening, kLiveTalkHint, AppStatus::listening}},
        {"stopListeningAndSend, one word of dictation is sent",
         [](VoiceBench &b) {
             b.listen();
             b.hear(u"hello"_s);
             b.m->stopListeningAndSend();
             VoiceBench::settle();
         },
         {false, false, false, VoiceTurnState::processing, u"Thinking..."_s, std::nullopt}},
        {"toggleDictation stopping",
         [](VoiceBench &b) {
             b.m->toggleDictation();
             VoiceBench::settle();
             b.hear(u"draft a note"_s);
             // The second toggle ends in idle although text was heard, whereas
             // stopListeningAndSend would go to processing.
             b.m->toggleDictation();
         },
         {false, false, false, VoiceTurnState::idle, u"Dictation stopped."_s, AppStatus::idle}},
        {"startConversationMode", [](VoiceBench &b) { b.liveTalk(); },
         {true, false, true, VoiceTurnState::listening, kLiveTalkHint, AppStatus::listening}},
        {"startConversationMode while a voice test speaks",
         [](VoiceBench &b) {
             testVoice(b);
             b.liveTalk();
         },
         {true, false, true, VoiceTurnState::listening, kLiveTalkHint, AppStatus::listening}},
        {"startConversationMode refused without AI setup", [](VoiceBench &b) { b.m->startConversationMode(); },
         {false, false, false, VoiceTurnState::idle, u"Tap the waveform for live conversation."_s,
          AppStatus::failed}},
        {"stopConversationMode while listening",
         [](VoiceBench &b) {
             b.liveTalk();
             b.m->stopConversationMode();
         },
         {false, false, false, VoiceTurnState::stopped, u"Conversation mode stopped."_s, AppStatus::idle}},
        {"beginSpeechSession", testVoice,
         {false, true, false, VoiceTurnState::speaking, u"Testing selected voice."_s, AppStatus::idle}},
        {"finishSpeechSession outside Live Talk",
         [](VoiceBench &b) {
             testVoice(b);
             b.h.synthesizer.finish();
             VoiceBench::settle();
         },
         {false, false, false, VoiceTurnState::idle, u"Voice ready."_s, AppStatus::idle}},
        {"finishSpeechSession in Live Talk",
         [](VoiceBench &b) {
             // Listening must be off before the reply, and time is not advanced afterwards, so the
             // row catches the pause before listening restarts.
             liveTalkAfterSilence(b);
             b.reply(u"Sure, opening it."_s);
             b.h.synthesizer.finish();
             VoiceBench::settle();
         },
         {false, false, true, VoiceTurnState::idle, u"Ready for your reply."_s, AppStatus::idle}},
        {"the listening restart after a spoken reply",
         [](VoiceBench &b) {
             liveTalkAfterSilence(b);
             b.reply(u"Sure, opening it."_s);
             b.h.synthesizer.finish();
             VoiceBench::settle();
             // Same script as the row above plus 280 ms on the bench, by which point listening is
             // on again.
             b.advance(280ms);
         },
         {true, false, true, VoiceTurnState::listening, kLiveTalkHint, AppStatus::listening}},
        {"stopSpeaking while speaking",
         [](VoiceBench &b) {
             testVoice(b);
             VoiceBench::Probe::stopSpeaking(*b.m);
         },
         {false, false, false, VoiceTurnState::interrupted, u"Interrupted. Listening when you start again."_s,
          AppStatus::idle}},
    };

    for (const Row &row : rows) {
        SCOPED_TRACE(row.event);
        VoiceBench b;
        row.run(b);
        const Expect &e = row.expect;
        EXPECT_EQ(b.m->isListening(), e.listening);
        EXPECT_EQ(b.m->isSpeaking(), e.speaking);
        EXPECT_EQ(b.m->isConversationMode(), e.conversation);
        EXPECT_EQ(b.m->voiceTurnState(), e.state);
        EXPECT_EQ(b.m->voiceHint(), e.hint);
        // Rows with std::nullopt, such as the dictation that is sent, skip this check.
        if (e.status) {
            EXPECT_EQ(b.m->status(), *e.status);
        }
    }
}

TEST(VoiceStateTable, StartingToListenWhileSpeakingPassesThroughInterrupted)
{
    VoiceBench b;
    testVoice(b);
    b.listen();
    // Stops the test before size() - 2 can go negative: with one recorded state the index would be
    // -1.
    ASSERT_GE(b.states.size(), 2);
    EXPECT_EQ(b.states[b.states.size() - 2], VoiceTurnState::interrupted);
    EXPECT_EQ(b.states.last(), VoiceTurnState::listening);
    EXPECT_TRUE(b.logged(u"Speech interrupted by user."_s));
    EXPECT_GE(b.h.synthesizer.stopCount(), 1) << "the test voice was silenced";
}

} // namespace
