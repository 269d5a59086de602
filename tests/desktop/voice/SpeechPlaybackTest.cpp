#include "platform/linux/EspeakSpeechSynthesizer.h"
#include "platform/linux/QtAudioPlayer.h"
#include "services/SpeechOutputService.h"
#include "support/Desktop.h"
#include "support/LocalHttpServer.h"
#include "support/MicrophoneLevel.h"
#include "support/SpokenRecording.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

bool hasAudioOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

// scripts/test's microphone hears what plays on its null sink, as a laptop's microphone
// hears its speakers.
bool hasTestMicrophone() { return !qEnvironmentVariable("TAVRO_TEST_MICROPHONE_SINK").isEmpty(); }

const QString spokenReply = u"All right. I opened YouTube for you."_s;

// Waits for the reported end of speech (`endedAt` stays -1 until then), then for the microphone
// to go quiet: what the speakers still played after the end was reported must be short, or the
// listening that starts again at that end hears the reply.
template <typename EndedAt>
void expectNothingHeardLongAfterTheEnd(test::MicrophoneLevel &microphone, EndedAt endedAt)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return endedAt() >= 0; }, 20000));
    ASSERT_TRUE(microphone.waitForSoundToEnd(800, 10000))
        << "the microphone heard nothing, or it never went quiet: " << microphone.heardSoFar();
    const qint64 heardAfterEnd = microphone.lastSoundAt() - endedAt();
    std::printf("[ heard    ] %lld ms of speech after its end was reported\n", static_cast<long long>(heardAfterEnd));
    EXPECT_LE(heardAfterEnd, 200);
}

TEST(EspeakSynthesizer, ListsVoicesWithNameAndLanguage)
{
    SystemClock clock;
    EspeakSpeechSynthesizer synthesizer(clock);
    ASSERT_TRUE(synthesizer.isUsable());
    const auto voices = synthesizer.voices();
    const auto american = std::find_if(voices.begin(), voices.end(),
                                       [](const auto &v) { return v.identifier == u"gmw/en-US"_s; });
    ASSERT_NE(american, voices.end());
    EXPECT_EQ(american->name, u"English (America)"_s);
    EXPECT_EQ(american->localeIdentifier, u"en-us"_s);
    // Voices of the separate MBROLA synthesizer are not offered.
    EXPECT_TRUE(std::none_of(voices.begin(), voices.end(),
                             [](const auto &v) { return v.identifier.startsWith(u"mb/"_s); }));
    EXPECT_TRUE(synthesizer.setVoice(u"gmw/en-US"_s));
    EXPECT_FALSE(synthesizer.setVoice(u"no/such-voice"_s));
}

TEST(EspeakSynthesizer, RateIsWordsPerMinuteAndUnknownVoicesStillSpeak)
{
    SystemClock clock;
    EspeakSpeechSynthesizer synthesizer(clock);
    synthesizer.setRate(145);
    const auto slow = synthesizer.synthesize(u"Hello from the assistant"_s);
    synthesizer.setRate(230);
    const auto fast = synthesizer.synthesize(u"Hello from the assistant"_s);
    ASSERT_TRUE(slow && fast);
    EXPECT_EQ(slow->sampleRate, 22050);
    EXPECT_GT(slow->frameCount(), fast->frameCount() * 5 / 4);

    synthesizer.setVoice(u"no/such-voice"_s);
    const auto fallback = synthesizer.synthesize(u"Hello"_s);
    ASSERT_TRUE(fallback);
    EXPECT_GT(fallback->frameCount(), 2000);
    const QByteArray wav = EspeakSpeechSynthesizer::wavFile(*fallback);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.size(), 44 + fallback->samples.size());
}

// The samples' count says when speech would end had the output started at once; the end
// comes when the output has played them.
TEST(EspeakSynthesizer, TheEndOfSpeechIsWhenTheOutputHasPlayedItNotTheSampleCount)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    ManualClock clock;
    EspeakSpeechSynthesizer synthesizer(clock);
    int finished = 0;
    if (!hasAudioOutput()) {
        // Without an audio output speaking is refused at once, which the speech output
        // turns into a completed utterance.
        EXPECT_FALSE(synthesizer.startSpeaking(u"Hello"_s, [&] { ++finished; }));
        return;
    }
    synthesizer.setRate(175);
    const auto pcm = synthesizer.synthesize(u"Hello from the assistant"_s);
    ASSERT_TRUE(pcm);
    const auto duration = std::chrono::milliseconds(pcm->frameCount() * 1000 / pcm->sampleRate);
    ASSERT_TRUE(synthesizer.startSpeaking(u"Hello from the assistant"_s, [&] { ++finished; }));
    EXPECT_TRUE(synthesizer.isSpeaking());
    clock.advance(duration + 1s);
    EXPECT_EQ(finished, 0) << "the output has not played it yet";
    EXPECT_TRUE(synthesizer.isSpeaking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 15000));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(synthesizer.isSpeaking());

    // A stopped utterance never reports an end.
    ASSERT_TRUE(synthesizer.startSpeaking(u"Hello again"_s, [&] { ++finished; }));
    synthesizer.stopSpeaking();
    EXPECT_FALSE(synthesizer.isSpeaking());
    clock.advance(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
}

// A long answer: its synthesis takes long enough for a clock driven by hand to outrun it.
QString longAnswer(int paragraphs)
{
    const QString paragraph = u"The meeting moved to Thursday at three, and the room changed to the small one on the "
                              u"second floor. Two people asked for the slides in advance, so I attached them. "_s;
    return paragraph.repeated(paragraphs);
}

TEST(EspeakSynthesizer, ALongUtteranceDoesNotEndWhileItIsBeingMadeOrPlayed)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (!hasAudioOutput())
        GTEST_SKIP() << "needs an audio output";
    const QString text = longAnswer(12);
    // The clock runs past the samples' length at once, or only once synthesis is over.
    for (const bool waitForSynthesis : {false, true}) {
        ManualClock clock;
        EspeakSpeechSynthesizer synthesizer(clock);
        const auto pcm = synthesizer.synthesize(text);
        ASSERT_TRUE(pcm);
        const auto duration = std::chrono::milliseconds(pcm->frameCount() * 1000 / pcm->sampleRate);
        int finished = 0;
        ASSERT_TRUE(synthesizer.startSpeaking(text, [&] { ++finished; }));
        if (waitForSynthesis) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !synthesizer.isSynthesizing(); }, 30000));
        }
        clock.advance(duration + 1s);
        EXPECT_EQ(finished, 0) << waitForSynthesis;
        EXPECT_TRUE(synthesizer.isSpeaking()) << "minutes of it are still to be heard";
        synthesizer.stopSpeaking();
        EXPECT_EQ(finished, 0);
    }
}

TEST(EspeakSynthesizer, StopAndANewerUtteranceCutASynthesisShort)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (!hasAudioOutput())
        GTEST_SKIP() << "needs an audio output";
    ManualClock clock;
    EspeakSpeechSynthesizer synthesizer(clock);
    int stopped = 0;
    int replaced = 0;
    int newest = 0;
    // Seconds of synthesis, were it not cut.
    const QString endless = longAnswer(200);

    ASSERT_TRUE(synthesizer.startSpeaking(endless, [&] { ++stopped; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return synthesizer.framesPlayed() > 0; }));
    EXPECT_TRUE(synthesizer.isSynthesizing()); // it plays while it is being made
    synthesizer.stopSpeaking();
    EXPECT_FALSE(synthesizer.isSpeaking());
    EXPECT_EQ(synthesizer.framesPlayed(), 0);

    ASSERT_TRUE(synthesizer.startSpeaking(endless, [&] { ++replaced; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return synthesizer.framesPlayed() > 0; }));
    ASSERT_TRUE(synthesizer.startSpeaking(u"Hello"_s, [&] { ++newest; }));
    // The engine comes free at once, so the newest utterance is made at once too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !synthesizer.isSynthesizing(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return newest == 1; }, 10000));
    EXPECT_EQ(stopped + replaced, 0);
}

// Live Talk listens again once speech has ended: what the microphone hears after that is
// Tavro's own voice. The end is reported when the sound has left the output, however long
// the sound server took to start it.
TEST(EndOfSpeech, TheSystemVoiceEndsWhenTheOutputHasPlayedTheLastSample)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (!hasAudioOutput() || !hasTestMicrophone())
        GTEST_SKIP() << "needs the null sink and the test microphone of scripts/test";
    test::MicrophoneLevel microphone;
    ASSERT_TRUE(microphone.isListening());
    SystemClock clock;
    EspeakSpeechSynthesizer synthesizer(clock);
    qint64 endedAt = -1;
    ASSERT_TRUE(synthesizer.startSpeaking(spokenReply, [&] { endedAt = microphone.clock().elapsed(); }));
    expectNothingHeardLongAfterTheEnd(microphone, [&] { return qint64(endedAt); });
}

TEST(EndOfSpeech, TheCloudVoiceEndsWhenTheOutputHasPlayedTheLastSample)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (!hasAudioOutput() || !hasTestMicrophone() || QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "needs the null sink and the test microphone of scripts/test, and sox";
    QTemporaryDir dir;
    const auto mp3 = test::spokenMp3(dir, spokenReply);
    ASSERT_TRUE(mp3);
    test::MicrophoneLevel microphone;
    ASSERT_TRUE(microphone.isListening());
    QtAudioPlayer player;
    ASSERT_TRUE(player.load(*mp3));
    std::atomic<qint64> endedAt = -1;
    player.setEndHandler([&](AudioPlayer::End, bool) { endedAt = microphone.clock().elapsed(); });
    player.prepare();
    ASSERT_TRUE(player.play());
    expectNothingHeardLongAfterTheEnd(microphone, [&] { return qint64(endedAt); });
}

TEST(QtAudioPlayerMp3, RecognisesMpegAudioFrames)
{
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417-byte frames.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    const QByteArray id3 = QByteArray("ID3\x03\x00\x00\x00\x00\x00\x05", 10) + QByteArray(5, 'x');
    EXPECT_TRUE(QtAudioPlayer::looksLikeMp3(frame + frame));
    EXPECT_TRUE(QtAudioPlayer::looksLikeMp3(id3 + frame + frame));
    EXPECT_TRUE(QtAudioPlayer::looksLikeMp3(frame));
    EXPECT_FALSE(QtAudioPlayer::looksLikeMp3(QByteArray()));
    EXPECT_FALSE(QtAudioPlayer::looksLikeMp3("{\"error\":\"not audio\"}"));
    EXPECT_FALSE(QtAudioPlayer::looksLikeMp3(QByteArray(2000, 'a')));
    QtAudioPlayer player;
    EXPECT_FALSE(player.load("RIFF....WAVEfmt "));
}

TEST(QtAudioPlayerMp3, PlaysProviderAudioToItsEnd)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "needs sox";
    QTemporaryDir dir;
    const auto mp3 = test::spokenMp3(dir, u"Hello"_s);
    ASSERT_TRUE(mp3);
    QtAudioPlayer player;
    ASSERT_TRUE(player.load(*mp3));
    std::optional<AudioPlayer::End> end;
    player.setEndHandler([&](AudioPlayer::End how, bool) { end = how; });
    player.prepare();
    if (!hasAudioOutput()) {
        EXPECT_FALSE(player.play());
        return;
    }
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, 15000));
    EXPECT_EQ(end, AudioPlayer::End::finished);
    EXPECT_FALSE(player.isPlaying());
}

// The whole road of a cloud voice: fetched from a local server, played by Qt Multimedia.
TEST(SpeechOutputOnTheDesktop, CloudAudioPlaysAndCompletes)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "needs sox";
    QTemporaryDir dir;
    const auto mp3 = test::spokenMp3(dir, u"Hello"_s);
    ASSERT_TRUE(mp3);
    SystemClock clock;
    HttpClient http(clock);
    test::LocalHttpServer server;
    server.enqueue(test::LocalHttpServer::body(200, *mp3, {{"Content-Type", "audio/mpeg"}}));
    EspeakSpeechSynthesizer synthesizer(clock);
    SpeechOutputService output(synthesizer, QtAudioPlayer::factory(), http);

    QStringList fallbacks;
    int completions = 0;
    const VoiceConfiguration openai{u"openai"_s, u"OpenAI TTS"_s, u"tts-1"_s, u"alloy"_s, server.baseAddress(u"/v1"_s)};
    output.speak(u"Hello"_s, openai, 188, u"sk-local"_s, [&](const QString &m) { fallbacks.append(m); },
                 [&] { ++completions; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, 20000));
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(server.requests().size(), 1);
    if (hasAudioOutput())
        EXPECT_TRUE(fallbacks.isEmpty()) << fallbacks.join(u"; "_s).toStdString();
    else // without an output both players refuse and the utterance still completes
        EXPECT_EQ(fallbacks, QStringList{u"Could not start provider audio. Using system voice."_s});
}

TEST(SpeechOutputOnTheDesktop, TheSystemVoiceCompletes)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    ManualClock clock;
    HttpClient http(clock);
    EspeakSpeechSynthesizer synthesizer(clock);
    SpeechOutputService output(synthesizer, QtAudioPlayer::factory(), http);
    int completions = 0;
    output.speak(u"Hi, I am Tavro Agent. This is the selected voice."_s, VoiceConfiguration::defaultConfiguration(),
                 188, std::nullopt, {}, [&] { ++completions; });
    if (hasAudioOutput()) {
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, 20000));
    }
    EXPECT_EQ(completions, 1);
}

} // namespace
