/*
 * Decodes a recorded command with the real PocketSphinx recognizer and follows it through Live
 * Talk to the request it becomes. Recognition takes real time and is awaited through the event
 * loop, while the delay before sending moves only when the harness clock is advanced. That split
 * lets the test look at the model after the final result but before the send.
 */
#include "platform/linux/PocketSphinxRecognizer.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/SpokenRecording.h"

#include "VoiceSessionSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kCommand = u"open safari"_s;
// Three verbs by four targets give twelve sentences. kCommand has to stay one of them, because the
// transcript is compared with it exactly.
const QString kGrammar = u"#JSGF V1.0;\ngrammar cmd;\n"
                         "public <cmd> = (open | close | switch to) (safari | chrome | the terminal | the editor);\n"_s;

TEST(SpokenRequest, LiveTalkHearsACommandAndSendsItAsARequest)
{
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "needs sox";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto recording = test::recordSpokenCommand(dir, kCommand);
    ASSERT_TRUE(recording);
    PocketSphinxRecognizer recognizer({QString(), kGrammar, *recording, std::nullopt});
    if (!recognizer.hasModelFiles())
        GTEST_SKIP() << "needs the PocketSphinx en-US model";

    test::FinalResultWatch watch(recognizer);
    test::ModelHarness h;
    h.recognizerInUse = &watch;
    AppModel &m = h.start();

    QString sentTranscript;
    // Connected before listening starts, so no send is missed. The text is copied as the hint
    // turns to "Thinking...", and an empty copy means nothing was sent yet.
    QObject::connect(&m, &AppModel::changed, [&](AppModel::Field field) {
        if (field == AppModel::Field::voiceHint && m.voiceHint() == u"Thinking..."_s)
            sentTranscript = m.typedMessage();
    });

    test::ModelProbe::beginConversationMode(m);
    ASSERT_TRUE(m.isListening());
    // Also ends when listening stops, so an early failure shows its voice hint below instead of
    // using up the 30 seconds.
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
