/*
 * Drives speech recognition from audio to transcript: synthesized speech is recorded to a file,
 * PocketSphinxRecognizer decodes it in place of a microphone, and SpeechInputService passes
 * updates or errors to a handler. The handlers only store what arrives, while the test waits with
 * QTest::qWaitFor, which keeps the event loop running so that results can be delivered. The
 * fixture covers a small command grammar, including listening again after a stop. The
 * free-standing tests cover the general language model, missing model files, a wrong sample rate
 * and the real microphone. Tests skip where sox, the model or desktop services they need are
 * absent.
 */
#include "platform/linux/EspeakSpeechSynthesizer.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "services/SpeechInputService.h"
#include "support/Desktop.h"
#include "support/SpokenRecording.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// A closed set of 3 verbs times 4 nouns, so 12 sentences in all. With so few to choose from, a
// synthetic voice can be expected to match word for word, which the exact comparison of the final
// transcript relies on.
const QString commandGrammar = u"#JSGF V1.0;\ngrammar cmd;\n"
                               "public <cmd> = (open | close | switch to) the (browser | terminal | editor | mail);\n"_s;

// What one listening delivered. The mutex guards all the lists, because the handler may write from
// another thread while the waiting test reads. The thread ids are kept so that a test can check
// afterwards where the handler ran.
struct Received {
    QMutex mutex;
    QStringList partials;
    QStringList finals;
    QStringList errors;
    QList<Qt::HANDLE> threads;
};

// A result handler that records into `received`, from whatever thread it is called on.
SpeechResultHandler recordInto(const std::shared_ptr<Received> &received)
{
    // The lambda holds its own share of the record, so a result that comes after the wait has
    // timed out still has somewhere valid to go.
    return [received](const std::expected<SpeechRecognitionUpdate, HandlerError> &result) {
        QMutexLocker lock(&received->mutex);
        received->threads.append(QThread::currentThreadId());
        if (!result)
            received->errors.append(result.error().message);
        else if (result->isFinal)
            received->finals.append(result->transcript);
        else
            received->partials.append(result->transcript);
    };
}

// "open the browser" recorded as a microphone would, and a recognizer that hears it
// against the command grammar.
class SpokenCommand : public testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the bodies can
    // dereference both optionals without checking them.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
            GTEST_SKIP() << "needs sox";
        ASSERT_TRUE(dir.isValid());
        const auto recording = test::recordSpokenCommand(dir, u"open the browser"_s);
        ASSERT_TRUE(recording);
        // The third option is the audio file that is decoded instead of live sound. Its path
        // exists only after the recording is made, which is why the recognizer is built here and
        // not with the fixture.
        recognizer.emplace(PocketSphinxRecognizer::Options{QString(), commandGrammar, *recording, std::nullopt});
        if (!recognizer->hasModelFiles())
            GTEST_SKIP() << "needs the PocketSphinx en-US model";
        input.emplace(*recognizer);
    }

    // Listens until `done` holds for what arrived (or an error), then stops.
    std::shared_ptr<Received> listen(const std::function<bool(const Received &)> &done)
    {
        auto received = std::make_shared<Received>();
        input->start(recordInto(received));
        // An error also ends the wait, so a broken setup fails at once and not after 30 seconds. A
        // timeout is a non-fatal failure, so that stop() below still runs. The lock is taken anew
        // for each check and released between checks, or the handler could never add a result.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QMutexLocker lock(&received->mutex);
                return done(*received) || !received->errors.isEmpty();
            },
            30000));
        input->stop();
        return received;
    }

    static void expectCommandHeard(Received &received)
    {
        QMutexLocker lock(&received.mutex);
        EXPECT_TRUE(received.errors.isEmpty()) << received.errors.join(u"; "_s).toStdString();
        // Compares the whole list, so a second final result fails as well as a wrong one.
        EXPECT_EQ(received.finals, QStringList{u"open the browser"_s});
        // Partial results came while the audio was being decoded, growing towards the command.
        ASSERT_FALSE(received.partials.isEmpty());
        // Only the first partial has to be a prefix: "open the" passes, "close" does not. Later
        // partials are not compared, since a decoder may revise its guess.
        EXPECT_TRUE(u"open the browser"_s.startsWith(received.partials.first()))
            << received.partials.join(u" | "_s).toStdString();
        // Decoding runs on the recognizer's worker; its results come to the main thread.
        for (Qt::HANDLE thread : received.threads)
            EXPECT_EQ(thread, QThread::currentThreadId());
    }

    // Members are destroyed in reverse order: the service goes before the recognizer it was built
    // on, and the directory with the recording goes last.
    QTemporaryDir dir;
    std::optional<PocketSphinxRecognizer> recognizer;
    std::optional<SpeechInputService> input;
};

TEST_F(SpokenCommand, ReachesTheHandlerAsFinalTranscript)
{
    EXPECT_FALSE(input->authorizationSnapshot().hasDeniedPermission());
    expectCommandHeard(*listen([](const Received &r) { return !r.finals.isEmpty(); }));
}

// Live Talk listens again after every reply: a listening stopped halfway must leave
// nothing behind in the decoder for the next one.
TEST_F(SpokenCommand, AListeningAfterStoppedOnesHearsOnlyItsOwnAudio)
{
    // Each round stops at its first partial, normally before the command is complete. Every call
    // to listen() has a fresh record, so earlier words can reach the last check only if they were
    // carried over below the handler.
    for (int i = 0; i < 2; ++i)
        listen([](const Received &r) { return !r.partials.isEmpty(); });
    expectCommandHeard(*listen([](const Received &r) { return !r.finals.isEmpty(); }));
}

TEST(SpeechRecognitionEndToEnd, TheGeneralLanguageModelGivesAFinalResult)
{
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "needs sox";
    QTemporaryDir dir;
    const auto recording = test::recordSpokenCommand(dir, u"open the browser"_s);
    ASSERT_TRUE(recording);
    // Without a grammar: what dictation uses. Synthetic speech is not what this model
    // knows, so only the shape of the results is checked.
    PocketSphinxRecognizer recognizer({QString(), std::nullopt, *recording, std::nullopt});
    if (!recognizer.hasModelFiles())
        GTEST_SKIP() << "needs the PocketSphinx en-US model";
    SpeechInputService input(recognizer);
    auto received = std::make_shared<Received>();
    // Partials are dropped here, as only the number of final results is checked.
    input.start([received](const std::expected<SpeechRecognitionUpdate, HandlerError> &result) {
        QMutexLocker lock(&received->mutex);
        if (!result)
            received->errors.append(result.error().message);
        else if (result->isFinal)
            received->finals.append(result->transcript);
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QMutexLocker lock(&received->mutex);
            return !received->finals.isEmpty() || !received->errors.isEmpty();
        },
        60000));
    input.stop();
    // Declared last, so the lock is released before the service and the recognizer are destroyed.
    QMutexLocker lock(&received->mutex);
    EXPECT_TRUE(received->errors.isEmpty());
    EXPECT_EQ(received->finals.size(), 1);
}

TEST(SpeechRecognitionEndToEnd, MissingModelFilesMakeTheRecognizerUnavailable)
{
    QTemporaryDir empty;
    // Pointing the recognizer at an empty directory gives the same outcome on machines where the
    // model is installed.
    PocketSphinxRecognizer recognizer({empty.path(), commandGrammar, std::nullopt, std::nullopt});
    EXPECT_FALSE(recognizer.hasModelFiles());
    EXPECT_FALSE(recognizer.isAvailable());
    // No prompt can grant it, so readiness shows the install text, not "Click Request Speech".
    EXPECT_EQ(recognizer.speechAuthorization(), SpeechRecognizer::Authorization::restricted);
    SpeechInputService input(recognizer);
    QStringList errors;
    input.start([&errors](const std::expected<SpeechRecognitionUpdate, HandlerError> &result) {
        if (!result)
            errors.append(result.error().message);
    });
    // The failure is reported through the handler and may come after start() has returned, hence
    // the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
    EXPECT_EQ(errors, QStringList{u"The speech recognizer's model files are missing. Install pocketsphinx-en-us."_s});
}

TEST(SpeechRecognitionEndToEnd, AudioFileThatIsNotSixteenKilohertzIsRefused)
{
    QTemporaryDir dir;
    SystemClock clock;
    EspeakSpeechSynthesizer synthesizer(clock);
    const auto pcm = synthesizer.synthesize(u"open the browser"_s); // 22050 Hz
    ASSERT_TRUE(pcm);
    QFile file(dir.filePath(u"wrong.wav"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(EspeakSpeechSynthesizer::wavFile(*pcm));
    // Closing flushes the buffered samples, so the recognizer finds the complete file when it
    // opens it by name.
    file.close();

    PocketSphinxRecognizer recognizer({QString(), commandGrammar, file.fileName(), std::nullopt});
    if (!recognizer.hasModelFiles())
        GTEST_SKIP() << "needs the PocketSphinx en-US model";
    // Calls the recognizer without the service: the refusal comes back as the return value, so
    // there is nothing to wait for.
    const auto started = recognizer.startCapture();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), u"The audio file is not 16 kHz mono 16-bit WAV audio."_s);
}

TEST(SpeechRecognitionEndToEnd, TheMicrophoneListensOrIsUnavailable)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    PocketSphinxRecognizer recognizer({QString(), commandGrammar, std::nullopt, std::nullopt});
    if (!recognizer.hasModelFiles())
        GTEST_SKIP() << "needs the PocketSphinx en-US model";
    SpeechInputService input(recognizer);
    QStringList errors;
    input.start([&errors](const std::expected<SpeechRecognitionUpdate, HandlerError> &result) {
        if (!result)
            errors.append(result.error().message);
    });
    // With no input device the outcome is fixed: the permission stays undetermined and exactly one
    // error arrives.
    if (QMediaDevices::audioInputs().isEmpty()) {
        EXPECT_EQ(input.authorizationSnapshot().microphoneStatus, SpeechRecognizer::Authorization::notDetermined);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
        EXPECT_EQ(errors, QStringList{u"Speech recognizer is unavailable."_s});
        return;
    }
    // A listed device may still fail to open, so either capture or an error is accepted. After
    // stop() capture must already be over, which is checked without waiting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recognizer.isCapturing() || !errors.isEmpty(); }, 5000));
    input.stop();
    EXPECT_FALSE(recognizer.isCapturing());
}

} // namespace
