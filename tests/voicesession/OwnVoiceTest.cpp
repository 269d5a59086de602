#include "VoiceSessionSupport.h"

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

qsizetype sentTurns(const AppModel &m)
{
    return std::ranges::count_if(m.messages(), [](const ChatMessage &c) { return c.role == ChatMessage::Role::user; });
}

// After a reply is spoken Live Talk listens again; a turn whose words are that reply is
// Tavro's own voice come back through the microphone and is not sent. A turn that only
// shares some words with the reply is the user's.
TEST(OwnVoice, ATurnThatIsTheReplyJustSpokenIsNotSent)
{
    const struct {
        QString reply;
        QString heard;
        bool sent;
    } cases[] = {
        {u"All right. I opened YouTube for you."_s, u"all right i opened youtube for you"_s, false},
        {u"All right. I opened YouTube for you."_s, u"all right i opened you tube for you"_s, false},
        {u"All right. I opened YouTube for you."_s, u"right i opened youtube for you"_s, false},
        {u"All right."_s, u"all right"_s, false},
        {u"Shall I open YouTube?"_s, u"open youtube"_s, true},
        {u"Your next meeting is at three. Should I open the calendar?"_s, u"yes open the calendar"_s, true},
        {u"All right. I opened YouTube for you."_s, u"thanks now search for cats"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heard.toStdString());
        test::VoiceBench t(true);
        t.queueAnswer(c.reply);
        t.liveTalk();
        t.hear(u"what can you do"_s, true);
        t.advance(550ms);
        ASSERT_EQ(sentTurns(*t.m), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.m->isSpeaking(); }, 10000));
        t.h.synthesizer.finish();
        t.settle();
        t.advance(280ms);
        ASSERT_TRUE(t.m->isListening());

        t.queueAnswer(u"Here you are."_s);
        t.hear(c.heard, true);
        t.advance(550ms);
        EXPECT_EQ(sentTurns(*t.m), c.sent ? 2 : 1);
        EXPECT_EQ(t.logged(u"Voice turn dropped: it was Tavro's own reply."_s), !c.sent);
        if (!c.sent) {
            EXPECT_TRUE(t.m->isListening()) << "Live Talk goes on listening for the user";
            EXPECT_EQ(t.recognitions(), 3);
            EXPECT_EQ(t.m->typedMessage(), QString());
            EXPECT_EQ(t.m->voiceHint(), test::kLiveTalkHint);
        }
    }
}

} // namespace
