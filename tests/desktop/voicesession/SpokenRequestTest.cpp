#include "platform/linux/PocketSphinxRecognizer.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/SpokenRecording.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kCommand = u"open safari"_s;
const QString kGrammar = u"#JSGF V1.0;\ngrammar cmd;\n"
                         "public <cmd> = (open | close | switch to) (safari | chrome | the terminal | the editor);\n"_s;

// Passes everything to the real recognizer and notes when its final result went by.
class FinalResultWatch final : public SpeechRecognizer {
public:
    explicit FinalResultWatch(SpeechRecognizer &inner)
        : m_inner(inner)
    {
    }
    std::atomic<bool> finalSeen = false;
    QElapsedTimer sinceAudio;
    std::atomic<qint64> finalAfterMs = -1;

    Authorization speechAuthorization() const override { return m_inner.speechAuthorization(); }
    Authorization microphoneAuthorization() const override { return m_inner.microphoneAuthorization(); }
    void requestSpeechAuthorization(std::function<void(Authorization)> onAnswer) override
    {
        m_inner.requestSpeechAuthorization(std::move(onAnswer));
    }
    void requestMicrophoneAccess(std::function<void(bool)> onAnswer) override
    {
        m_inner.requestMicrophoneAccess(std::move(onAnswer));
    }
    bool isAvailable() const override { return m_inner.isAvailable(); }
    std::shared_ptr<Request> makeRequest() override { return m_inner.makeRequest(); }
    std::unique_ptr<Task> startRecognition(std::shared_ptr<Request> request, OutcomeHandler onOutcome) override
    {
        return m_inner.startRecognition(std::move(request), [this, onOutcome](const Outcome &outcome) {
            if (outcome.update && outcome.update->isFinal && !finalSeen.exchange(true))
                finalAfterMs = sinceAudio.elapsed();
            onOutcome(outcome);
        });
    }
    void installTap(std::function<void(const QByteArray &)> onBuffer) override { m_inner.installTap(std::move(onBuffer)); }
    void removeTap() override { m_inner.removeTap(); }
    std::expected<void, QString> startCapture() override
    {
        // The whole recording is handed over as soon as capture starts, so the time to the
        // final result is the recognizer's latency after the end of speech.
        sinceAudio.start();
        return m_inner.startCapture();
    }
    void stopCapture() override { m_inner.stopCapture(); }
    bool isCapturing() const override { return m_inner.isCapturing(); }

private:
    SpeechRecognizer &m_inner;
};

TEST(SpokenRequest, LiveTalkHearsACommandAndSendsItAsARequest)
{
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "needs sox";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto recording = test::recordSpokenCommand(dir, kCommand);
    ASSERT_TRUE(recording);
    PocketSphinxRecognizer recognizer({QString(), kGrammar, *recording});
    if (!recognizer.hasModelFiles())
        GTEST_SKIP() << "needs the PocketSphinx en-US model";

    FinalResultWatch watch(recognizer);
    test::ModelHarness h;
    h.recognizerInUse = &watch;
    AppModel &m = h.start();

    QString sentTranscript;
    QObject::connect(&m, &AppModel::changed, [&](AppModel::Field field) {
        if (field == AppModel::Field::voiceHint && m.voiceHint() == u"Thinking..."_s)
            sentTranscript = m.typedMessage();
    });

    test::ModelProbe::beginConversationMode(m);
    ASSERT_TRUE(m.isListening());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.finalSeen.load() || !m.isListening(); }, 30000));
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents(); // the final result reaches the model
    ASSERT_TRUE(m.isListening()) << m.voiceHint().toStdString();
    EXPECT_EQ(m.typedMessage(), kCommand);
    EXPECT_TRUE(test::ModelProbe::autoSendArmed(m));
    EXPECT_TRUE(sentTranscript.isEmpty()) << "nothing is sent before the final delay";

    // The final-result delay on the model's clock, then the request is sent.
    h.clock.advance(std::chrono::milliseconds(std::llround(m.voiceTurnSettings().finalTranscriptDelay * 1000)));
    EXPECT_FALSE(m.isListening());
    EXPECT_EQ(sentTranscript, kCommand);
    // What the sent request plans to: the planner's task for the heard command.
    const AgentTask task = h.planner.plan(sentTranscript, m.safetyMode());
    EXPECT_EQ(task.userText, kCommand);
    EXPECT_NE(task.action.kind(), ActionKind::chatOnly) << task.explanation.toStdString();

    std::printf("[ latency  ] recognizer %lld ms after the end of the audio + final delay %.0f ms\n",
                static_cast<long long>(watch.finalAfterMs.load()), m.voiceTurnSettings().finalTranscriptDelay * 1000);
}

} // namespace
