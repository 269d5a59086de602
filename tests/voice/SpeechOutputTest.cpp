/*
 * Drives SpeechOutputService end to end, with a real HTTP client talking to a local server while
 * the synthesizer and the audio player are fakes. A test queues replies on the server, calls
 * speak(), then runs the event loop until the system voice has an utterance or a player exists.
 * The outcome is read from the recorded requests, the player log, the synthesizer's utterances and
 * the two callback records in the fixture. Ends of speech are reported by hand through the fakes
 * and delivered by settle(), so a completion count checked before settle() shows what happened
 * during the call itself.
 */
#include "services/SpeechOutputService.h"
#include "support/FakeAudioPlayer.h"
#include "support/FakeSpeechSynthesizer.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::FakeAudioPlayer;
using test::LocalHttpServer;

namespace {

const QByteArray mp3 = "\xFF\xFB\x90\x64 provider audio";

// Every case over plain http and over TLS: the same outcome and the same text.
class SpeechOutput : public testing::TestWithParam<LocalHttpServer::Scheme> {
protected:
    // Members are built in this order and destroyed in reverse. The service comes after the
    // client, synthesizer and player log it is given, and the client comes after the clock, so
    // each is ready when it is passed on.
    ManualClock clock;
    // The test authority lets the client accept the local server's certificate in the https runs.
    // The manual clock lets a test reach a time limit without waiting for it.
    HttpClient http{clock, {.certificateAuthorityFile = test::testCertificatePaths().authorityFile}};
    LocalHttpServer server{GetParam()};
    test::FakeSpeechSynthesizer synthesizer;
    // Shared between the player factory and the tests. The players list holds only live players:
    // it empties when the service drops one, which is how the tests see that playback is over.
    std::shared_ptr<FakeAudioPlayer::Log> players = std::make_shared<FakeAudioPlayer::Log>();
    SpeechOutputService service{synthesizer, FakeAudioPlayer::factory(players), http};

    QStringList fallbacks;
    int completions = 0;

    // The base address points at the local server, so a request meant for a provider lands there.
    // With the default path, an OpenAI request arrives at /v1/audio/speech.
    VoiceConfiguration cloud(const QString &provider, const QString &path = u"/v1"_s) const
    {
        return VoiceConfiguration{provider, u"Provider"_s, u"model-1"_s, u"voice-1"_s, server.baseAddress(path)};
    }
    // Both callbacks write into the fixture. The counts add up over several calls in one test, so
    // tests that loop clear them between cases.
    void speak(const QString &text, const VoiceConfiguration &configuration, float rate = 188,
               std::optional<QString> key = u"sk-test"_s)
    {
        service.speak(text, configuration, rate, key, [this](const QString &m) { fallbacks.append(m); },
                      [this] { ++completions; });
    }
    // Runs the event loop until the system voice or a player has taken the utterance.
    bool waitForSound(qsizetype utterances = 1)
    {
        // The utterance count covers the whole test, not just the latest call, so a second
        // fallback has to be awaited with 2. A player that is still alive ends the wait at once.
        // After five seconds the result is false.
        return QTest::qWaitFor(
            [&] { return synthesizer.utterances().size() >= utterances || !players->players.isEmpty(); }, 5000);
    }
    // Delivers what is already queued, without waiting for anything new. Completions that follow a
    // reported end pass through this queue, so checking them without this call would be too early.
    void settle() { QCoreApplication::sendPostedEvents(); }
};

// Runs each test once per scheme and ends its name in http or https, so a failure shows which
// transport it belongs to.
INSTANTIATE_TEST_SUITE_P(Schemes, SpeechOutput,
                         testing::Values(LocalHttpServer::Scheme::http, LocalHttpServer::Scheme::https),
                         [](const auto &info) { return info.param == LocalHttpServer::Scheme::http ? "http" : "https"; });

TEST_P(SpeechOutput, SystemVoiceSpeaksWithoutARequest)
{
    speak(u"Hello"_s, VoiceConfiguration::defaultConfiguration(), 150);
    ASSERT_EQ(synthesizer.utterances().size(), 1);
    EXPECT_EQ(synthesizer.utterances()[0].text, u"Hello"_s);
    EXPECT_EQ(synthesizer.utterances()[0].rate, 150);
    // The default configuration carries the id "system-default", which must reach the synthesizer
    // as no voice at all, not as that text.
    EXPECT_EQ(synthesizer.utterances()[0].voice, std::nullopt);
    EXPECT_FALSE(synthesizer.voiceWasSet());
    EXPECT_TRUE(fallbacks.isEmpty());
    EXPECT_EQ(completions, 0);
    synthesizer.finish();
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(server.requests().isEmpty());

    VoiceConfiguration chosen = VoiceConfiguration::defaultConfiguration();
    chosen.voiceID = u"gmw/en-US"_s;
    // No key is passed here: the system voice needs none, so its absence must not lead to a
    // fallback message.
    speak(u"Again"_s, chosen, 200, std::nullopt);
    EXPECT_EQ(synthesizer.utterances()[1].voice, u"gmw/en-US"_s);
}

TEST_P(SpeechOutput, SynthesizerThatRefusesCompletesAtOnceWithoutFallback)
{
    synthesizer.refusesToSpeak = true;
    speak(u"Hello"_s, VoiceConfiguration::defaultConfiguration());
    // There is no settle() before this check, so the completion has to come from within speak().
    // Without it a caller waiting for the end of speech would wait forever.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(fallbacks.isEmpty());
}

TEST_P(SpeechOutput, WithoutAUsableKeyTheSystemVoiceSpeaksAtTheCallersRate)
{
    // A key of only white space counts as no key. Both cases fall back inside speak(), before any
    // event loop runs, which is why nothing is awaited here.
    for (const std::optional<QString> &key : {std::optional<QString>(), std::optional<QString>(u"  \n "_s)}) {
        fallbacks.clear();
        speak(u"Hi"_s, cloud(u"openai"_s), 160, key);
        EXPECT_EQ(fallbacks, QStringList{u"Voice API key missing. Using system voice."_s});
        ASSERT_FALSE(synthesizer.utterances().isEmpty());
        EXPECT_EQ(synthesizer.utterances().last().rate, 160);
        // The configured "voice-1" belongs to the provider, so the fallback must not hand it to
        // the system voice.
        EXPECT_EQ(synthesizer.utterances().last().voice, std::nullopt);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_P(SpeechOutput, ProvidersWithoutPlaybackAreReportedByName)
{
    VoiceConfiguration planned = cloud(u"cartesia"_s);
    // The message is built from this display name, not from the id. A key is present too, so the
    // missing-key message cannot be what is reported.
    planned.providerName = u"Cartesia"_s;
    speak(u"Hi"_s, planned, 170);
    ASSERT_TRUE(waitForSound());
    EXPECT_EQ(fallbacks, QStringList{u"Cartesia voice playback is not wired yet. Using system voice."_s});
    EXPECT_EQ(synthesizer.utterances()[0].rate, 170);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_P(SpeechOutput, OpenAIRequestAndPlayback)
{
    server.enqueue(LocalHttpServer::body(200, mp3));
    VoiceConfiguration configuration = cloud(u"openai"_s);
    // White space around the address and slashes at its end are dropped, so "  .../v1//" plus a
    // line break still gives /v1/audio/speech without doubled slashes. The key below has an inner
    // space, which must survive unchanged.
    configuration.baseURL = u"  "_s + server.baseAddress(u"/v1//"_s) + u"\n"_s;
    speak(u"Hello there"_s, configuration, 188, u"sk-A b"_s);
    ASSERT_TRUE(waitForSound());
    ASSERT_EQ(server.requests().size(), 1);
    const auto &request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/audio/speech");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-A b");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("xi-api-key"), std::nullopt);
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Compares the whole object, so an additional field in the request would fail just like a
    // missing one.
    EXPECT_EQ(body, (QJsonObject{{u"model"_s, u"model-1"_s},
                                 {u"input"_s, u"Hello there"_s},
                                 {u"voice"_s, u"voice-1"_s},
                                 {u"response_format"_s, u"mp3"_s}}));

    ASSERT_EQ(players->players.size(), 1);
    EXPECT_EQ(players->loaded, QList<QByteArray>{mp3});
    EXPECT_TRUE(players->players[0]->wasPrepared());
    EXPECT_TRUE(players->players[0]->isPlaying());
    EXPECT_TRUE(synthesizer.utterances().isEmpty());
    // Playback has only begun. The completion is due when the player reports its end.
    EXPECT_EQ(completions, 0);
    players->players[0]->end(AudioPlayer::End::finished, false); // whatever the success flag says
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(players->players.isEmpty());
    EXPECT_TRUE(fallbacks.isEmpty());
}

TEST_P(SpeechOutput, ElevenLabsRequestCarriesTheVoiceAsOnePathSegment)
{
    // The id is percent-encoded as a single segment: "/" becomes %2F, "?" becomes %3F and "#"
    // becomes %23, so it can neither add path levels nor begin a query. Letters outside ASCII go
    // as UTF-8 bytes, so "é" becomes %C3%A9. Three dots have no special meaning in a path and stay
    // as they are.
    const struct {
        QString voice;
        QByteArray target;
    } cases[] = {
        {u"JBFqnCBsd6RMkjVDRZzb"_s, "/v1/text-to-speech/JBFqnCBsd6RMkjVDRZzb"},
        {u"../../admin?x=1#y"_s, "/v1/text-to-speech/..%2F..%2Fadmin%3Fx%3D1%23y"},
        {u"..."_s, "/v1/text-to-speech/..."},
        {u"voix é"_s, "/v1/text-to-speech/voix%20%C3%A9"},
    };
    for (const auto &c : cases) {
        server.enqueue(LocalHttpServer::body(200, mp3));
        VoiceConfiguration configuration = cloud(u"elevenlabs"_s);
        configuration.voiceID = c.voice;
        speak(u"Hi"_s, configuration);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !players->players.isEmpty(); }, 5000));
        // The server keeps the requests of earlier cases, so the newest one is at the end.
        const auto &request = server.requests().last();
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header("xi-api-key"), "sk-test");
        EXPECT_EQ(request.header("accept"), "audio/mpeg");
        EXPECT_EQ(request.header("authorization"), std::nullopt);
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
                  (QJsonObject{{u"text"_s, u"Hi"_s}, {u"model_id"_s, u"model-1"_s}}));
        // The fake player is still playing. Stopping with false ends it without a completion
        // before the next case begins.
        service.stop(false);
    }
}

TEST_P(SpeechOutput, ProviderFailuresFallBackToTheSystemVoice)
{
    const QString longBody = QString(500, u'x');
    // This body is 401 bytes long: 399 letters and a two-byte character. Its first 400 bytes end
    // in half a character and are not valid UTF-8, so the message with the status code is expected
    // instead of the body.
    const QByteArray cutInsideCharacter = QByteArray(399, 'a') + "\xC3\xA9"; // é straddles byte 400
    // The provider's own error text is shown, cut to 400 bytes: 500 letters x come back as 400.
    // Each occurrence of the key in it is replaced, not just the first. A 200 reply with no audio
    // counts as a failure as well.
    const struct {
        LocalHttpServer::Reply reply;
        QString message;
    } cases[] = {
        {LocalHttpServer::body(401, R"({"error":"bad key"})"), uR"({"error":"bad key"} Using system voice.)"_s},
        {LocalHttpServer::body(500, longBody.toUtf8()), QString(400, u'x') + u" Using system voice."_s},
        {LocalHttpServer::body(500, cutInsideCharacter), u"Voice provider failed with HTTP 500. Using system voice."_s},
        {LocalHttpServer::body(403, "key sk-test is not allowed; sk-test"),
         u"key [redacted] is not allowed; [redacted] Using system voice."_s},
        {LocalHttpServer::body(404, ""), u" Using system voice."_s},
        {LocalHttpServer::body(200, ""), u"The voice provider returned empty audio. Using system voice."_s},
    };
    for (const auto &c : cases) {
        fallbacks.clear();
        // Utterances of earlier cases stay in the list, so the wait has to look for one more than
        // there are now.
        const qsizetype before = synthesizer.utterances().size();
        server.enqueue(c.reply);
        speak(u"Fallback text"_s, cloud(u"openai"_s), 150);
        ASSERT_TRUE(waitForSound(before + 1));
        EXPECT_EQ(fallbacks, QStringList{c.message});
        EXPECT_EQ(synthesizer.utterances().last().text, u"Fallback text"_s);
        // When the fetch fails, the caller's rate is kept. This differs from audio that arrives
        // but cannot be played, where the fallback speaks at 190.
        EXPECT_EQ(synthesizer.utterances().last().rate, 150);
        EXPECT_EQ(synthesizer.utterances().last().voice, std::nullopt);
        EXPECT_TRUE(players->players.isEmpty());
    }
}

TEST_P(SpeechOutput, AddressAndTransportFailures)
{
    VoiceConfiguration configuration = cloud(u"openai"_s);
    configuration.baseURL = u"  "_s;
    speak(u"A"_s, configuration);
    ASSERT_TRUE(waitForSound());
    EXPECT_EQ(fallbacks.value(0), u"The voice provider URL is not valid. Using system voice."_s);

    // A voice id that would walk up the path makes no address.
    fallbacks.clear();
    // Two dots need no escaping, so percent-encoding alone would leave them as a step up the path.
    // That is why this id is refused, while "..." is accepted as an ordinary segment.
    VoiceConfiguration upwards = cloud(u"elevenlabs"_s);
    upwards.voiceID = u".."_s;
    speak(u"A2"_s, upwards);
    ASSERT_TRUE(waitForSound(2));
    EXPECT_EQ(fallbacks.value(0), u"The voice provider URL is not valid. Using system voice."_s);

    // A key never goes over plain HTTP to another computer; nothing is sent.
    fallbacks.clear();
    configuration.baseURL = u"http://voice.example.invalid/v1"_s;
    speak(u"B"_s, configuration);
    ASSERT_TRUE(waitForSound(3));
    ASSERT_EQ(fallbacks.size(), 1);
    EXPECT_TRUE(fallbacks[0].endsWith(u" Using system voice."_s));
    EXPECT_FALSE(fallbacks[0].contains(u"sk-test"_s));

    fallbacks.clear();
    // The status is 200 and some bytes are sent before the connection drops. Such a cut-off body
    // must lead to the fallback and not be played as if it were complete.
    LocalHttpServer::Reply dropped = LocalHttpServer::body(200, "partial");
    dropped.end = LocalHttpServer::Reply::End::drop;
    server.enqueue(dropped);
    speak(u"C"_s, cloud(u"openai"_s));
    ASSERT_TRUE(waitForSound(4));
    ASSERT_EQ(fallbacks.size(), 1);
    EXPECT_TRUE(fallbacks[0].endsWith(u" Using system voice."_s));
    EXPECT_TRUE(players->players.isEmpty());
}

TEST_P(SpeechOutput, ASilentProviderTimesOutAfterFortyFiveSeconds)
{
    LocalHttpServer::Reply silent;
    silent.sendHead = false;
    silent.end = LocalHttpServer::Reply::End::stall;
    server.enqueue(silent);
    // Connected before speak() so that the signal cannot be missed. Time moves only once the
    // server holds the request, so the limit runs out while waiting for the answer. At 44,999 ms
    // nothing may have been reported; one more millisecond makes 45 seconds.
    QObject::connect(&server, &LocalHttpServer::stalled, &server, [this] {
        clock.advance(44999ms);
        EXPECT_TRUE(fallbacks.isEmpty());
        clock.advance(1ms);
    });
    speak(u"Slow"_s, cloud(u"openai"_s), 170);
    ASSERT_TRUE(waitForSound());
    EXPECT_EQ(fallbacks,
              QStringList{u"The server took the request but sent no answer within 45 seconds (Tavro's limit). Using "
                          "system voice."_s});
    EXPECT_EQ(synthesizer.utterances()[0].rate, 170);
}

TEST_P(SpeechOutput, AudioThatCannotBePlayedFallsBackAtRate190)
{
    // A false first flag gives the "Could not play" message and a false second flag the "Could not
    // start" one. With undecodableLater the player starts normally and reports the trouble
    // afterwards, which gives the first message again.
    const struct {
        FakeAudioPlayer::Script script;
        bool undecodableLater;
        QString message;
    } cases[] = {
        {{false, true}, false, u"Could not play provider audio. Using system voice."_s},
        {{true, false}, false, u"Could not start provider audio. Using system voice."_s},
        {{true, true}, true, u"Could not play provider audio. Using system voice."_s},
        // The end a refusing player reports on the way out gives no second fallback.
        {{true, false, true}, false, u"Could not start provider audio. Using system voice."_s},
    };
    for (const auto &c : cases) {
        fallbacks.clear();
        completions = 0;
        players->script = c.script;
        const qsizetype before = synthesizer.utterances().size();
        server.enqueue(LocalHttpServer::body(200, mp3));
        speak(u"Provider text"_s, cloud(u"openai"_s), 145);
        // A refusing player may be gone before the list is looked at, so the wait uses the count
        // of players made instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return players->made > 0 && server.requests().size() > 0; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return synthesizer.utterances().size() > before || !players->players.isEmpty(); }, 5000));
        if (c.undecodableLater) {
            ASSERT_EQ(players->players.size(), 1);
            players->players[0]->end(AudioPlayer::End::undecodable, false);
            settle();
        }
        // Gives a second fallback, if one were queued, the chance to arrive before the exact list
        // is compared.
        settle();
        EXPECT_EQ(fallbacks, QStringList{c.message});
        ASSERT_EQ(synthesizer.utterances().size(), before + 1);
        // The caller asked for 145, but this path uses a fixed rate.
        EXPECT_EQ(synthesizer.utterances().last().rate, 190);
        EXPECT_EQ(synthesizer.utterances().last().text, u"Provider text"_s);
        EXPECT_TRUE(players->players.isEmpty());
        // The completion is held back until the fallback utterance ends, so the caller gets one
        // completion for the whole attempt.
        EXPECT_EQ(completions, 0);
        synthesizer.finish();
        settle();
        EXPECT_EQ(completions, 1);
        // Without this reset the wait on the player count in the next pass would succeed at once.
        players->made = 0;
    }
}

TEST_P(SpeechOutput, ASecondUtteranceCancelsTheFetchOfTheFirst)
{
    LocalHttpServer::Reply silent;
    silent.sendHead = false;
    silent.end = LocalHttpServer::Reply::End::stall;
    server.enqueue(silent);
    server.enqueue(LocalHttpServer::body(200, mp3));
    int firstCompletions = 0;
    QStringList firstFallbacks;
    // Separate callbacks are used instead of the fixture's helper, so a late call for the first
    // utterance can be told apart from one for the second.
    service.speak(u"First"_s, cloud(u"openai"_s), 188, u"sk-test"_s,
                  [&](const QString &m) { firstFallbacks.append(m); }, [&] { ++firstCompletions; });
    // The first request must have arrived before the second utterance starts. Otherwise the second
    // could receive the stalled reply that was queued first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    speak(u"Second"_s, cloud(u"openai"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !players->players.isEmpty(); }, 5000));
    // The aborted first fetch resumes through the event loop: give it every chance to call back.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(firstFallbacks.isEmpty());
    EXPECT_EQ(firstCompletions, 0);
    EXPECT_TRUE(synthesizer.utterances().isEmpty());
    ASSERT_EQ(players->players.size(), 1);
    players->players[0]->end();
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(firstCompletions, 0);
}

TEST_P(SpeechOutput, StopCallsThePendingCompletionOnlyWhenAskedAndOnlyOnce)
{
    speak(u"One"_s, VoiceConfiguration::defaultConfiguration());
    // The completion is called within stop() itself. It is used up by that call, so the second
    // stop(true) finds nothing left to complete.
    service.stop(true);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(synthesizer.isSpeaking());
    service.stop(true);
    EXPECT_EQ(completions, 1);

    speak(u"Two"_s, VoiceConfiguration::defaultConfiguration());
    // Passing false discards the completion, so the end reported next has nothing to call and the
    // count stays at 1.
    service.stop(false);
    synthesizer.finish(); // a platform that still reports the stopped utterance
    settle();
    EXPECT_EQ(completions, 1);
}

TEST_P(SpeechOutput, LateCallbacksOfAReplacedUtteranceDoNothing)
{
    int firstCompletions = 0;
    service.speak(u"First"_s, VoiceConfiguration::defaultConfiguration(), 188, std::nullopt, {},
                  [&] { ++firstCompletions; });
    speak(u"Second"_s, VoiceConfiguration::defaultConfiguration());
    // The end of the first utterance arrives after the second began.
    synthesizer.finishUtterance(0);
    settle();
    EXPECT_EQ(firstCompletions, 0);
    EXPECT_EQ(completions, 0);
    synthesizer.finish();
    settle();
    EXPECT_EQ(completions, 1);

    // The same for a player of provider audio.
    server.enqueue(LocalHttpServer::body(200, mp3));
    completions = 0;
    speak(u"Third"_s, cloud(u"openai"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !players->players.isEmpty(); }, 5000));
    // The player reports its end, but the report reaches the main thread only after a
    // new utterance began: it must not complete the new one.
    int thirdCompletions = completions;
    players->players[0]->end();
    speak(u"Fourth"_s, VoiceConfiguration::defaultConfiguration());
    EXPECT_TRUE(players->players.isEmpty()); // the old player was stopped and dropped
    settle();
    EXPECT_EQ(completions, thirdCompletions);
    synthesizer.finish();
    settle();
    // The one added completion belongs to the fourth utterance, whose own end was just reported.
    EXPECT_EQ(completions, thirdCompletions + 1);
}

TEST_P(SpeechOutput, SystemVoiceListAndLabels)
{
    EXPECT_EQ(service.availableMacVoiceIDs(), QStringList{u"system-default"_s});
    // A label is the name followed by the language in brackets, or the name alone when there is no
    // language. Without a name the id takes its place, as in "roa/fr (fr-fr)". The entries "alpha"
    // and "Alpha" tie when case is ignored, so zz/second stays ahead of zz/first.
    synthesizer.installedVoices = {
        {u"gmw/en-US"_s, u"English (America)"_s, u"en-us"_s},
        {u"zz/second"_s, u"alpha"_s, QString()},
        {u"zz/first"_s, u"Alpha"_s, QString()},
        {u"roa/fr"_s, std::nullopt, u"fr-fr"_s},
        {u"b/beta"_s, u"Beta"_s, QString()},
    };
    // Sorted by label, ignoring case; equal labels keep the engine's order.
    synthesizer.voiceListings = 0;
    EXPECT_EQ(service.availableMacVoiceIDs(), (QStringList{u"system-default"_s, u"zz/second"_s, u"zz/first"_s,
                                                           u"b/beta"_s, u"gmw/en-US"_s, u"roa/fr"_s}));
    EXPECT_EQ(synthesizer.voiceListings, 1); // one listing for all the labels
    EXPECT_EQ(service.macVoiceLabel(u"system-default"_s), u"System Default"_s);
    EXPECT_EQ(service.macVoiceLabel(u"gmw/en-US"_s), u"English (America) (en-us)"_s);
    EXPECT_EQ(service.macVoiceLabel(u"b/beta"_s), u"Beta"_s);
    EXPECT_EQ(service.macVoiceLabel(u"roa/fr"_s), u"roa/fr (fr-fr)"_s);
    // An id that is not installed is its own label, so a stored choice can still be shown.
    EXPECT_EQ(service.macVoiceLabel(u"missing/voice"_s), u"missing/voice"_s);
}

} // namespace
