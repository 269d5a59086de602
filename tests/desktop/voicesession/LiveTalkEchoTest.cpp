#include "core/Clock.h"
#include "platform/linux/EspeakSpeechSynthesizer.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "platform/linux/QtAudioPlayer.h"
#include "services/HttpClient.h"
#include "services/SpeechOutputService.h"
#include "support/Desktop.h"
#include "support/MicrophoneLevel.h"
#include "support/ModelHarness.h"
#include "support/SpokenRecording.h"

#include "VoiceSessionSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::LocalHttpServer;

namespace {

const QString kReply = u"All right. I opened YouTube for you."_s;

qsizetype userTurns(const AppModel &m)
{
    return std::ranges::count_if(m.messages(), [](const ChatMessage &c) { return c.role == ChatMessage::Role::user; });
}

bool suspendSink(const QString &sink, bool suspend)
{
    return QProcess::execute(u"pactl"_s, {u"suspend-sink"_s, sink, suspend ? u"1"_s : u"0"_s}) == 0;
}

// The sound server holds the speakers asleep until reset.
class SleepingOutput {
public:
    explicit SleepingOutput(QString sink)
        : m_sink(std::move(sink))
    {
        m_asleep = suspendSink(m_sink, true);
    }
    ~SleepingOutput() { reset(); }
    bool isAsleep() const { return m_asleep; }
    void reset()
    {
        if (std::exchange(m_asleep, false))
            suspendSink(m_sink, false);
    }

private:
    QString m_sink;
    bool m_asleep = false;
};

struct EchoCase {
    bool cloudVoice = false;
    // The speakers start the reply late: a suspended output wakes when sound comes.
    bool outputWakesLate = false;
};

// Live Talk speaks its reply through the speakers, and the microphone hears the speakers:
// scripts/test's microphone is its null sink's monitor. The reply plays to its end, Live
// Talk listens again, and nothing it hears of its own voice is sent. With the system voice
// and with a cloud voice (played by Qt Multimedia), on speakers that play at once and on
// speakers that wake late.
class LiveTalkEcho : public test::SpokenTurnTest<::testing::TestWithParam<EchoCase>> {};

TEST_P(LiveTalkEcho, ASpokenReplyPlaysAndNothingIsSent)
{
    const bool cloudVoice = GetParam().cloudVoice;
    // The voices play for real, on the sound server's own time.
    SystemClock audioClock;
    EspeakSpeechSynthesizer synthesizer(audioClock);
    HttpClient voiceHttp(audioClock);
    SpeechOutputService speechOutput(synthesizer, QtAudioPlayer::factory(), voiceHttp);
    test::MicrophoneLevel microphone;
    ASSERT_TRUE(microphone.isListening());

    test::ModelHarness h;
    h.recognizerInUse = &recognizer;
    h.speechOutputInUse = &speechOutput;
    test::ModelHarness::Given given = test::localProvider(h);
    if (cloudVoice) {
        given.voiceKey = u"sk-planted-voice"_s;
        given.voiceConfig =
            VoiceConfiguration{u"openai"_s, u"OpenAI TTS"_s, u"tts-1"_s, u"alloy"_s, h.server.baseAddress(u"/v1"_s)};
    }
    AppModel &m = h.start(given);
    const QString status = test::testedProvider(h, m);
    ASSERT_TRUE(status.startsWith(u"Connected"_s)) << status.toStdString();
    h.server.enqueue(test::streamedAnswer(kReply));
    if (cloudVoice) {
        const auto mp3 = test::spokenMp3(dir, kReply);
        ASSERT_TRUE(mp3);
        h.server.enqueue(LocalHttpServer::body(200, *mp3, {{"Content-Type", "audio/mpeg"}}));
    }
    const qsizetype requestsBefore = h.server.requests().size();

    // The user's turn, said into the microphone and sent after the silence.
    m.startConversationMode();
    ASSERT_TRUE(m.isConversationMode()) << m.messages().last().content.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer.isCapturing(); }, 5000));
    QProcess player;
    player.start(u"paplay"_s, {u"-d"_s, sink, *recording});
    ASSERT_TRUE(player.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 20000));
    ASSERT_FALSE(test::settledTranscript([&] { return m.typedMessage(); }, 1000).isEmpty())
        << "the recognizer heard nothing of the user's turn";
    std::optional<SleepingOutput> asleep;
    if (GetParam().outputWakesLate) {
        asleep.emplace(sink);
        ASSERT_TRUE(asleep->isAsleep());
    }
    h.clock.advance(test::secondsOf(m.voiceTurnSettings().silenceDelay));
    ASSERT_TRUE(QTest::qWaitFor([&] { return userTurns(m) == 1; }, 10000)) << "the user's turn reached the chat";

    // The reply plays to its end; then, after the restart delay, Live Talk listens again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isSpeaking(); }, 10000)) << m.voiceHint().toStdString();
    if (GetParam().outputWakesLate) {
        // The output wakes a second after the reply began, as a suspended one does.
        QTest::qWait(1000);
        asleep.reset();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isSpeaking(); }, 30000)) << "the reply never ended";
    const qint64 endedAt = microphone.clock().elapsed();
    EXPECT_EQ(h.server.requests().size(), requestsBefore + (cloudVoice ? 2 : 1));
    if (cloudVoice) {
        EXPECT_FALSE(m.voiceTestStatus().contains(u"Using system voice"_s)) << m.voiceTestStatus().toStdString();
    }
    h.clock.advance(test::secondsOf(m.voiceTurnSettings().restartListeningDelay));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isListening() && recognizer.isCapturing(); }, 5000));
    const qint64 listeningAt = microphone.clock().elapsed();

    // Whatever the microphone still hears of the reply, once the speakers are quiet.
    ASSERT_TRUE(microphone.waitForSoundToEnd(1000, 15000))
        << "the microphone never went quiet: " << microphone.heardSoFar();
    const QString heard = test::settledTranscript([&] { return m.typedMessage(); }, 1000, true);
    std::printf("[ heard    ] \"%s\" after the reply; its last sound came %+lld ms from its reported end, %+lld ms "
                "from the new listening\n",
                qPrintable(heard), static_cast<long long>(microphone.lastSoundAt() - endedAt),
                static_cast<long long>(microphone.lastSoundAt() - listeningAt));
    h.clock.advance(test::secondsOf(m.voiceTurnSettings().silenceDelay));
    h.clock.advance(test::secondsOf(m.voiceTurnSettings().finalTranscriptDelay));
    if (!heard.isEmpty()) {
        // A send waits for the recognizer's final result, which comes on its own time.
        (void)QTest::qWaitFor([&] { return userTurns(m) > 1 || (m.isListening() && m.typedMessage().isEmpty()); },
                              10000);
        h.clock.advance(2s);
    }
    EXPECT_EQ(userTurns(m), 1) << "Live Talk sent its own voice: " << m.messages().last().content.toStdString();
    EXPECT_EQ(h.server.requests().size(), requestsBefore + (cloudVoice ? 2 : 1));
    EXPECT_TRUE(m.isConversationMode());
    m.stopConversationMode();
}

INSTANTIATE_TEST_SUITE_P(Voices, LiveTalkEcho,
                         ::testing::Values(EchoCase{false, false}, EchoCase{true, false}, EchoCase{false, true},
                                           EchoCase{true, true}),
                         [](const ::testing::TestParamInfo<EchoCase> &info) {
                             return std::string(info.param.cloudVoice ? "CloudVoice" : "SystemVoice")
                                    + (info.param.outputWakesLate ? "OnSpeakersWakingLate" : "");
                         });

} // namespace
