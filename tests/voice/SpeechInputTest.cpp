#include "services/SpeechInputService.h"
#include "services/SpokenRequests.h"
#include "support/FakeSpeechRecognizer.h"

#include <QCoreApplication>

#include <thread>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using Authorization = SpeechRecognizer::Authorization;
using Outcome = SpeechRecognizer::Outcome;
const QString kSpeechModelsMissing =
    u"The speech recognizer's model files are missing. Install pocketsphinx-en-us."_s;
const QString kNoMicrophoneFound = u"No microphone found. Choose one in the desktop's sound settings."_s;

// Collects what the service hands its result handler.
struct Results {
    QList<std::expected<SpeechRecognitionUpdate, HandlerError>> received;
    SpeechResultHandler handler()
    {
        return [this](const std::expected<SpeechRecognitionUpdate, HandlerError> &r) { received.append(r); };
    }
    QStringList errors() const
    {
        QStringList out;
        for (const auto &r : received)
            if (!r)
                out.append(r.error().message);
        return out;
    }
    QStringList transcripts() const
    {
        QStringList out;
        for (const auto &r : received)
            if (r)
                out.append(r->transcript + (r->isFinal ? u" (final)"_s : QString()));
        return out;
    }
};

void runQueued() { QCoreApplication::sendPostedEvents(); }

class SpeechInput : public testing::Test {
protected:
    SpeechInput() { recognizer.finalWhenAudioEnds = false; }
    test::FakeSpeechRecognizer recognizer;
    SpeechInputService service{recognizer};
    Results results;
};

TEST_F(SpeechInput, DeniedPermissionsFailAtOnceWithoutStarting)
{
    const struct {
        Authorization speech, microphone;
        QString message;
    } cases[] = {
        {Authorization::denied, Authorization::authorized, kSpeechModelsMissing},
        {Authorization::restricted, Authorization::authorized, kSpeechModelsMissing},
        {Authorization::denied, Authorization::denied, kSpeechModelsMissing},
        {Authorization::authorized, Authorization::restricted, kNoMicrophoneFound},
        {Authorization::notDetermined, Authorization::denied, kNoMicrophoneFound},
    };
    for (const auto &c : cases) {
        recognizer.speech = c.speech;
        recognizer.microphone = c.microphone;
        Results r;
        service.start(r.handler());
        runQueued();
        EXPECT_EQ(r.errors(), QStringList{c.message});
        EXPECT_TRUE(service.authorizationSnapshot().hasDeniedPermission());
    }
    EXPECT_TRUE(recognizer.prompts.isEmpty());
    EXPECT_EQ(recognizer.captureStarts(), 0);
    EXPECT_EQ(recognizer.tapsInstalled(), 0);
}

TEST_F(SpeechInput, AsksForSpeechThenMicrophoneThenStartsOnTheMainThread)
{
    recognizer.speech = Authorization::notDetermined;
    recognizer.microphone = Authorization::notDetermined;
    EXPECT_FALSE(service.authorizationSnapshot().hasDeniedPermission());
    service.start(results.handler());
    EXPECT_EQ(recognizer.prompts, QStringList{u"speech"_s});
    recognizer.answerSpeechPrompt(Authorization::authorized);
    runQueued();
    EXPECT_EQ(recognizer.prompts, (QStringList{u"speech"_s, u"microphone"_s}));
    recognizer.answerMicrophonePrompt(true);
    EXPECT_EQ(recognizer.captureStarts(), 0); // queued to the main thread, not run inside the answer
    runQueued();
    EXPECT_EQ(recognizer.captureStarts(), 1);
    EXPECT_TRUE(recognizer.tapInstalled());
    ASSERT_EQ(recognizer.tasks().size(), 1);
    EXPECT_TRUE(results.received.isEmpty());
}

TEST_F(SpeechInput, RefusedPromptsFail)
{
    recognizer.speech = Authorization::notDetermined;
    service.start(results.handler());
    recognizer.answerSpeechPrompt(Authorization::denied);
    runQueued();
    EXPECT_EQ(results.errors(), QStringList{kSpeechModelsMissing});
    EXPECT_EQ(recognizer.prompts, QStringList{u"speech"_s}); // no microphone prompt

    Results second;
    recognizer.speech = Authorization::authorized;
    recognizer.microphone = Authorization::notDetermined;
    service.start(second.handler());
    runQueued();
    EXPECT_EQ(recognizer.prompts, (QStringList{u"speech"_s, u"microphone"_s}));
    recognizer.answerMicrophonePrompt(false);
    runQueued();
    EXPECT_EQ(second.errors(), QStringList{kNoMicrophoneFound});
    EXPECT_EQ(recognizer.captureStarts(), 0);
}

TEST_F(SpeechInput, UnavailableRecognizerInstallsNoTap)
{
    recognizer.available = false;
    service.start(results.handler());
    runQueued();
    EXPECT_EQ(results.errors(), QStringList{u"Speech recognizer is unavailable."_s});
    EXPECT_EQ(recognizer.tapsInstalled(), 0);
    EXPECT_EQ(recognizer.captureStarts(), 0);
    EXPECT_EQ(recognizer.requestsMade(), 1);
}

TEST_F(SpeechInput, CaptureThatCannotStartRemovesTheTapAndReportsThePlatformError)
{
    recognizer.captureError = u"No microphone was found."_s;
    service.start(results.handler());
    runQueued();
    EXPECT_EQ(results.errors(), QStringList{u"No microphone was found."_s});
    EXPECT_FALSE(recognizer.tapInstalled());
    EXPECT_TRUE(recognizer.tasks().isEmpty());
}

TEST_F(SpeechInput, ListensAndPassesResultsAndErrorsOn)
{
    service.start(results.handler());
    runQueued();
    recognizer.capture("pcm-1");
    recognizer.capture("pcm-2");
    ASSERT_EQ(recognizer.tasks().size(), 1);
    EXPECT_EQ(recognizer.tasks()[0].request->buffers, (QList<QByteArray>{"pcm-1", "pcm-2"}));

    recognizer.deliver(Outcome{SpeechRecognitionUpdate{u"open"_s, false}, {}, {}});
    recognizer.deliver(Outcome{SpeechRecognitionUpdate{u"open the browser"_s, true}, u"Recognition ended."_s, {}});
    EXPECT_EQ(results.transcripts(), (QStringList{u"open"_s, u"open the browser (final)"_s}));
    EXPECT_EQ(results.errors(), QStringList{u"Recognition ended."_s});
    // The update of a callback that carries both comes first.
    ASSERT_EQ(results.received.size(), 3);
    EXPECT_FALSE(results.received[2].has_value());
    // The service never stops by itself.
    EXPECT_TRUE(recognizer.isCapturing());
    EXPECT_FALSE(*recognizer.tasks()[0].cancelled);
}

// Stopping ends the audio and leaves the recognition running: its final result for the
// whole utterance (what every search heard) still reaches the handler; its errors do not.
TEST_F(SpeechInput, StopEndsTheAudioAndTheRecognitionGoesOnToItsFinalResult)
{
    service.start(results.handler());
    runQueued();
    recognizer.capture("pcm-1");
    service.stop();
    const auto task = recognizer.tasks()[0]; // a copy: the list grows below
    EXPECT_FALSE(*task.cancelled);
    EXPECT_TRUE(task.request->ended);
    EXPECT_EQ(task.request->buffers, QList<QByteArray>{"pcm-1"});
    EXPECT_FALSE(recognizer.tapInstalled());
    EXPECT_FALSE(recognizer.isCapturing());

    recognizer.deliver(Outcome{{}, u"Cancelled."_s, {}});
    recognizer.deliver(Outcome{SpeechRecognitionUpdate{u"late"_s, true}, u"Cancelled."_s, {}});
    EXPECT_EQ(results.transcripts(), QStringList{u"late (final)"_s});
    EXPECT_TRUE(results.errors().isEmpty());

    service.stop(); // twice is harmless
    service.stop();
    EXPECT_FALSE(*task.cancelled);
    // The next listening does away with what is left of the stopped one.
    service.start(results.handler());
    runQueued();
    EXPECT_TRUE(*task.cancelled);
}

// What reaches the handler reads as a typed request, and a final result is the command
// grammar's reading where its evidence is enough.
TEST_F(SpeechInput, TranscriptsReadAsTypedAndTheFinalOneWeighsTheGrammarsReading)
{
    service.start(results.handler());
    runQueued();
    recognizer.deliver(Outcome{SpeechRecognitionUpdate{u"click element seven"_s, false}, {}, {}});
    recognizer.deliver(Outcome{SpeechRecognitionUpdate{u"built in detail"_s, true}, {},
                               SpeechRecognizer::HeardCommand{u"open google"_s, false, SpokenRequests::marginToAct, 0.5}});
    recognizer.deliver(Outcome{SpeechRecognitionUpdate{u"what time is it"_s, true}, {},
                               SpeechRecognizer::HeardCommand{u"look at my screen"_s, false, SpokenRequests::marginToAct - 1, 0}});
    EXPECT_EQ(results.transcripts(),
              (QStringList{u"click element 7"_s, u"open google (final)"_s, u"what time is it (final)"_s}));
}

TEST_F(SpeechInput, StopOnAServiceThatNeverListened)
{
    service.stop();
    EXPECT_EQ(recognizer.requestsMade(), 0);
    EXPECT_EQ(recognizer.tapsInstalled(), 0);
}

TEST_F(SpeechInput, ASecondListeningReplacesTheFirst)
{
    Results first;
    service.start(first.handler());
    runQueued();
    service.start(results.handler());
    runQueued();
    ASSERT_EQ(recognizer.tasks().size(), 2);
    EXPECT_TRUE(*recognizer.tasks()[0].cancelled);
    EXPECT_TRUE(recognizer.tasks()[0].request->ended);
    EXPECT_FALSE(*recognizer.tasks()[1].cancelled);
    EXPECT_EQ(recognizer.tapsInstalled(), 2);
    EXPECT_TRUE(recognizer.tapInstalled());

    // A late result of the first recognition goes to the first handler only.
    recognizer.deliver(Outcome{SpeechRecognitionUpdate{u"old"_s, false}, {}, {}}, 0);
    recognizer.deliver(Outcome{SpeechRecognitionUpdate{u"new"_s, false}, {}, {}}, 1);
    EXPECT_EQ(first.transcripts(), QStringList{u"old"_s});
    EXPECT_EQ(results.transcripts(), QStringList{u"new"_s});
    // Errors are reported again once listening restarted.
    recognizer.deliver(Outcome{{}, u"Audio broke off."_s, {}}, 1);
    EXPECT_EQ(results.errors(), QStringList{u"Audio broke off."_s});
}

TEST_F(SpeechInput, StartsQueuedBeforeAStopNeverTurnTheMicrophoneOn)
{
    // Both authorised: the engine start is queued; a stop before it runs cancels it.
    service.start(results.handler());
    service.stop();
    runQueued();
    EXPECT_EQ(recognizer.captureStarts(), 0);

    // A permission answer that arrives after the stop does not start listening either.
    recognizer.microphone = Authorization::notDetermined;
    service.start(results.handler());
    service.stop();
    recognizer.answerMicrophonePrompt(true);
    runQueued();
    EXPECT_EQ(recognizer.captureStarts(), 0);

    // Two starts in a row: only the latest listens.
    recognizer.microphone = Authorization::authorized;
    Results first;
    service.start(first.handler());
    service.start(results.handler());
    runQueued();
    EXPECT_EQ(recognizer.captureStarts(), 1);
    EXPECT_EQ(recognizer.tapsInstalled(), 1);
}

// The desktop answers a prompt on a thread of its choosing: the service acts on the
// answer only on the main thread, and not at all once it is gone.
TEST_F(SpeechInput, PermissionAnswersFromAnotherThreadAreTakenUpOnTheMainThread)
{
    recognizer.speech = Authorization::notDetermined;
    recognizer.microphone = Authorization::notDetermined;
    service.start(results.handler());
    std::thread([this] { recognizer.answerSpeechPrompt(Authorization::authorized); }).join();
    EXPECT_EQ(recognizer.prompts, QStringList{u"speech"_s}) << "nothing ran on the answering thread";
    runQueued();
    EXPECT_EQ(recognizer.prompts, (QStringList{u"speech"_s, u"microphone"_s}));

    std::thread([this] { recognizer.answerMicrophonePrompt(true); }).join();
    EXPECT_EQ(recognizer.captureStarts(), 0);
    runQueued();
    EXPECT_EQ(recognizer.captureStarts(), 1);

    // Refusals too come to the handler from the main thread.
    Results refused;
    recognizer.speech = Authorization::notDetermined;
    service.start(refused.handler());
    std::thread([this] { recognizer.answerSpeechPrompt(Authorization::denied); }).join();
    EXPECT_TRUE(refused.received.isEmpty());
    runQueued();
    EXPECT_EQ(refused.errors(), QStringList{kSpeechModelsMissing});
}

TEST_F(SpeechInput, AnswersAfterTheServiceIsGoneDoNothing)
{
    Results r;
    {
        SpeechInputService shortLived(recognizer);
        recognizer.speech = Authorization::notDetermined;
        shortLived.start(r.handler());
    }
    recognizer.answerSpeechPrompt(Authorization::denied);
    runQueued();
    EXPECT_TRUE(r.received.isEmpty());

    // An answer already on its way to the main thread when the service goes.
    {
        SpeechInputService shortLived(recognizer);
        recognizer.speech = Authorization::authorized;
        recognizer.microphone = Authorization::notDetermined;
        shortLived.start(r.handler());
        std::thread([this] { recognizer.answerMicrophonePrompt(true); }).join();
    }
    runQueued();
    EXPECT_TRUE(r.received.isEmpty());
    EXPECT_EQ(recognizer.captureStarts(), 0);
}

} // namespace
