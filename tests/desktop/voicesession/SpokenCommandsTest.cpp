#include "platform/linux/PocketSphinxRecognizer.h"
#include "services/CommandGrammar.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/SpokenRecording.h"

#include "VoiceSessionSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// The recognizer as the program makes it: the general model, and beside it the commands
// read from the planner's and the model's tables.
PocketSphinxRecognizer::Options listeningForCommands(const QString &recording)
{
    const CommandGrammar grammar = buildCommandGrammar(planner::spokenPhrases(), AppModel::spokenCommands());
    return {QString(), std::nullopt, recording,
            SpeechCommands{grammar.jsgf, CommandGrammar::dictationWord.toString(), grammar.spokenForms}};
}

// Each spoken into the virtual microphone: Live Talk must hear the typed request, and send
// it, so the same task runs ("click element three" is sent as "click element 3").
TEST(SpokenCommands, LiveTalkSendsWhatWouldBeTyped)
{
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "needs sox";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!PocketSphinxRecognizer({QString(), std::nullopt, std::nullopt, std::nullopt}).hasModelFiles())
        GTEST_SKIP() << "needs the PocketSphinx en-US model";

    // `command`: the words the grammar hears; what follows them is the general model's, and
    // it hears espeak-ng's "cats" as it likes, so there only the kind of task is the same.
    struct Case {
        QString typed;
        QString said;
        QString command;
    };
    const QList<Case> cases{
        {u"open youtube"_s, u"open youtube"_s, u"open youtube"_s},
        {u"stop"_s, u"stop"_s, u"stop"_s},
        {u"click element 3"_s, u"click element three"_s, u"click element 3"_s},
        {u"search for cats"_s, u"search for cats"_s, u"search for"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto recording = test::recordSpokenCommand(dir, c.said);
        ASSERT_TRUE(recording);
        // A recognizer of its own: what it heard before would shift how it hears this.
        PocketSphinxRecognizer recognizer(listeningForCommands(*recording));
        test::FinalResultWatch watch(recognizer);
        test::ModelHarness h;
        h.recognizerInUse = &watch;
        AppModel &m = h.start();
        QStringList sent;
        QObject::connect(&m, &AppModel::changed, [&](AppModel::Field field) {
            if (field == AppModel::Field::messages && !m.messages().isEmpty() &&
                m.messages().last().role == ChatMessage::Role::user &&
                (sent.isEmpty() || sent.last() != m.messages().last().content))
                sent.append(m.messages().last().content);
        });

        test::ModelProbe::beginConversationMode(m);
        ASSERT_TRUE(m.isListening());
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.finalSeen.load() || !m.isListening(); }, 30000));
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents(); // the final result reaches the model
        if (c.command == c.typed) {
            EXPECT_EQ(m.typedMessage(), c.typed) << m.voiceHint().toStdString();
        } else {
            EXPECT_TRUE(m.typedMessage().startsWith(c.command + u' ')) << m.typedMessage().toStdString();
        }

        h.clock.advance(std::chrono::milliseconds(std::llround(m.voiceTurnSettings().finalTranscriptDelay * 1000)));
        if (AppModel::isStopCommand(c.typed)) {
            EXPECT_EQ(m.voiceHint(), u"Stopped."_s);
        } else {
            ASSERT_FALSE(sent.isEmpty());
            const AgentTask heard = h.planner.plan(sent.first(), m.safetyMode());
            const AgentTask typed = h.planner.plan(c.typed, m.safetyMode());
            EXPECT_NE(typed.action.kind(), ActionKind::chatOnly);
            if (c.command == c.typed) {
                EXPECT_EQ(sent.first(), c.typed);
                EXPECT_EQ(heard.action, typed.action);
            } else {
                EXPECT_EQ(heard.action.kind(), typed.action.kind());
            }
        }
    }
}

} // namespace
