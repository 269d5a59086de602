#include "platform/linux/PocketSphinxRecognizer.h"
#include "support/Desktop.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/SpokenRecording.h"
#include "support/StreamedAnswer.h"

#include "VoiceSessionSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

qsizetype wordCount(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts).size();
}

// Speech played into the test microphone of scripts/test reaches the real recognizer
// with the general model, whose words for synthetic speech vary: the road is what counts.
// Live Talk is started as the user starts it, after a provider test that passed.
using LiveTalkRoundTrip = test::SpokenTurnTest<>;

TEST_F(LiveTalkRoundTrip, SpeechIntoTheMicrophoneIsSentAfterTheSilenceAndLiveTalkListensAgain)
{

    test::ModelHarness h;
    h.recognizerInUse = &recognizer;
    // Every request is answered, whatever the general model heard.
    AppModel &m = h.start(test::localProvider(h));
    const QString status = test::testedProvider(h, m);
    ASSERT_TRUE(status.startsWith(u"Connected"_s)) << status.toStdString();
    h.server.enqueue(test::streamedAnswer(u"Here is YouTube."_s));

    m.startConversationMode();
    ASSERT_TRUE(m.isConversationMode()) << m.messages().last().content.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer.isCapturing(); }, 5000));
    ASSERT_TRUE(m.isListening());

    QProcess player;
    player.start(u"paplay"_s, {u"-d"_s, sink, *recording});
    ASSERT_TRUE(player.waitForStarted(5000));
    // What the microphone heard, once the speech has played and its last words decoded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 20000));
    const QString heard = test::settledTranscript([&] { return m.typedMessage(); }, 1000);
    std::printf("[ heard    ] \"%s\"\n", qPrintable(heard));
    ASSERT_GE(wordCount(heard), m.voiceTurnSettings().minimumWordCount) << "the recognizer heard too little";
    ASSERT_TRUE(m.isListening()) << "nothing is sent before the silence delay";

    // The silence delay on the model's clock, then the turn is sent as the user's request.
    const std::chrono::milliseconds silence = test::secondsOf(m.voiceTurnSettings().silenceDelay);
    h.clock.advance(silence - 1ms);
    EXPECT_TRUE(m.isListening());
    h.clock.advance(1ms);
    EXPECT_FALSE(m.isListening());
    // The recognizer finishes the utterance once its audio has ended; its final words are sent.
    const auto userTurn = [&] {
        return std::ranges::find_if(m.messages(), [](const ChatMessage &c) { return c.role == ChatMessage::Role::user; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return userTurn() != m.messages().cend(); }, 10000)) << "the turn reached the chat";
    EXPECT_FALSE(userTurn()->content.isEmpty());

    // The answer is spoken, and when the speech ends Live Talk listens again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isSpeaking(); }, 10000)) << m.voiceHint().toStdString();
    h.synthesizer.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isSpeaking(); }, 5000));
    h.clock.advance(test::secondsOf(m.voiceTurnSettings().restartListeningDelay));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isListening() && recognizer.isCapturing(); }, 5000));
    EXPECT_TRUE(m.isConversationMode());
    EXPECT_EQ(m.voiceHint(), u"Listening. Pause when you are done."_s);
    m.stopConversationMode();
}

} // namespace
