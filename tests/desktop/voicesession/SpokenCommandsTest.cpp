#include "platform/linux/PocketSphinxRecognizer.h"
#include "services/CommandGrammar.h"
#include "support/Desktop.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include "VoiceSessionSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The recognizer as the program makes it, on the microphone: the general model, and beside
// it the commands read from the planner's and the model's tables.
PocketSphinxRecognizer::Options listeningForCommands()
{
    const CommandGrammar grammar = buildCommandGrammar(planner::spokenPhrases(), AppModel::spokenCommands());
    return {QString(), std::nullopt, std::nullopt,
            SpeechCommands{grammar.jsgf, CommandGrammar::dictationWord.toString(), grammar.spokenForms}};
}

// A voice: its synthesizer and name, and the sox effects of the room or line it comes through.
struct TestVoice {
    QString synthesizer;
    QString name;
    QStringList effects;
};

bool ran(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// `text` said by `voice` into a 16 kHz mono WAV in `dir`, with the silence a microphone records
// around it. By default a flite voice (kal16, or TAVRO_TEST_FLITE_VOICE to try the road with
// another); espeak-ng's own voices are heard far worse by the recognizer's acoustic model
// (bench/speech_commands.cpp).
std::optional<QString> recordSpoken(const QTemporaryDir &dir, const QString &text, const TestVoice &voice = {})
{
    const QString said = dir.filePath(u"said.wav"_s);
    const QString recorded = dir.filePath(u"recorded.wav"_s);
    const bool spoken =
        voice.synthesizer == u"espeak-ng"
            ? ran(u"espeak-ng"_s, {u"-v"_s, voice.name, u"-w"_s, said, text})
            : ran(u"flite"_s, {u"-voice"_s,
                               voice.name.isEmpty() ? qEnvironmentVariable("TAVRO_TEST_FLITE_VOICE", u"kal16"_s) : voice.name,
                               u"-t"_s, text, u"-o"_s, said});
    if (!spoken ||
        !ran(u"sox"_s, QStringList{said, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, u"-e"_s,
                                   u"signed-integer"_s, recorded, u"pad"_s, u"0.5"_s, u"0.7"_s} +
                           voice.effects + (voice.effects.isEmpty() ? QStringList() : QStringList{u"rate"_s, u"16000"_s})))
        return std::nullopt;
    return recorded;
}

// Speech played into the test microphone of scripts/test, heard by the program's recognizer
// and input service as the user's Send voice and Live Talk reach them.
class SpokenCommands : public testing::Test {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_DESKTOP_SERVICES();
        sink = qEnvironmentVariable("TAVRO_TEST_MICROPHONE_SINK");
        if (sink.isEmpty() || QStandardPaths::findExecutable(u"paplay"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"sox"_s).isEmpty() || QStandardPaths::findExecutable(u"flite"_s).isEmpty())
            GTEST_SKIP() << "needs the test microphone of scripts/test, paplay, sox and flite";
        ASSERT_TRUE(dir.isValid());
        recognizer.emplace(listeningForCommands());
        if (!recognizer->hasModelFiles() || !recognizer->hasAudioInput())
            GTEST_SKIP() << "needs the PocketSphinx en-US model and an input device";
        h.recognizerInUse = &*recognizer;
        m = &h.start();
        // What is handed to sending, the moment it is: stop and pause words never reach the chat.
        QObject::connect(m, &AppModel::changed, [this](AppModel::Field field) {
            if (field == AppModel::Field::voiceHint && m->voiceHint() == u"Thinking..."_s)
                sent.append(m->typedMessage());
        });
    }

    // Plays the words into the microphone while the model listens, and waits until they are
    // heard (the partial results have come and settled).
    void say(const QString &words, const TestVoice &voice = {})
    {
        const auto recording = recordSpoken(dir, words, voice);
        ASSERT_TRUE(recording);
        ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer->isCapturing(); }, 5000));
        QProcess player;
        player.start(u"paplay"_s, {u"-d"_s, sink, *recording});
        ASSERT_TRUE(player.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 20000));
        test::settledTranscript([this] { return m->typedMessage(); }, 600);
    }

    // Waits for the send that follows a stop of listening: the final result must come, the
    // model's clock (and so its wait for it) does not move.
    QString awaitSent(qsizetype before)
    {
        QElapsedTimer sinceStop;
        sinceStop.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent.size() > before; }, 10000)) << m->voiceHint().toStdString();
        std::printf("[ sent     ] \"%s\" %lld ms after the stop\n", qPrintable(sent.value(before)),
                    static_cast<long long>(sinceStop.elapsed()));
        return sent.value(before);
    }

    void expectSameTaskAsTyped(const QString &heard, const QString &typed)
    {
        if (AppModel::isStopCommand(typed)) {
            EXPECT_TRUE(AppModel::isStopCommand(heard)) << heard.toStdString();
            EXPECT_EQ(m->voiceHint(), u"Stopped."_s);
            return;
        }
        if (AppModel::isPauseCommand(typed)) {
            EXPECT_TRUE(AppModel::isPauseCommand(heard)) << heard.toStdString();
            EXPECT_EQ(m->voiceHint(), u"Paused."_s);
            return;
        }
        const AgentTask expected = h.planner.plan(typed, m->safetyMode());
        const AgentTask task = h.planner.plan(heard, m->safetyMode());
        ASSERT_NE(expected.action.kind(), ActionKind::chatOnly);
        if (typed.startsWith(u"search for"_s)) // the user's own words are the general model's
            EXPECT_EQ(task.action.kind(), expected.action.kind()) << heard.toStdString();
        else
            EXPECT_EQ(task.action, expected.action) << heard.toStdString();
    }

    QString sink;
    QTemporaryDir dir;
    std::optional<PocketSphinxRecognizer> recognizer;
    test::ModelHarness h;
    AppModel *m = nullptr;
    QStringList sent;
};

// Send voice: the user speaks, then presses send; what is sent is the recognizer's final
// result with the grammar considered, so each runs the task the typed command runs.
TEST_F(SpokenCommands, SendVoiceRunsTheTypedCommandsTask)
{
    const QList<std::pair<QString, QString>> cases{
        {u"open youtube"_s, u"open youtube"_s},           {u"stop"_s, u"stop"_s},
        {u"pause"_s, u"pause"_s},                         {u"click element three"_s, u"click element 3"_s},
        {u"read note two"_s, u"read note 2"_s},           {u"search for cats"_s, u"search for cats"_s},
    };
    for (const auto &[said, typed] : cases) {
        SCOPED_TRACE(typed.toStdString());
        m->startListening();
        ASSERT_TRUE(m->isListening());
        say(said);
        const qsizetype before = sent.size();
        m->stopListeningAndSend();
        const QString heard = awaitSent(before);
        expectSameTaskAsTyped(heard, typed);
        m->stopAll(); // the next case starts from rest
    }
}

// Live Talk sends after the silence delay, and at the maximum listening time; each time the
// recognizer's final result for the whole utterance.
TEST_F(SpokenCommands, LiveTalkSendsTheFinalResultAfterTheSilenceAndAtTheListeningLimit)
{
    // Says the words in a Live Talk turn, lets `seconds` of the turn's settings pass, and
    // expects the typed command's task.
    const auto turn = [this](const QString &said, const QString &typed, double VoiceTurnSettings::*seconds) {
        SCOPED_TRACE(said.toStdString());
        test::ModelProbe::beginConversationMode(*m);
        ASSERT_TRUE(m->isListening());
        say(said);
        const qsizetype before = sent.size();
        h.clock.advance(std::chrono::milliseconds(std::llround(m->voiceTurnSettings().*seconds * 1000)));
        expectSameTaskAsTyped(awaitSent(before), typed);
        m->stopAll();
    };
    turn(u"click element three"_s, u"click element 3"_s, &VoiceTurnSettings::silenceDelay);

    VoiceTurnSettings slow = m->voiceTurnSettings();
    slow.silenceDelay = 40; // the listening limit comes first
    m->setVoiceTurnSettings(slow);
    turn(u"open youtube"_s, u"open youtube"_s, &VoiceTurnSettings::maximumListeningDuration);
}

// Voices the rule that decides what is near certain never met (neither a voice of its tuning
// nor of its report set, each through a room or line neither set has), through the
// microphone and Send voice, in Autopilot: whatever is heard, a task that acts runs without
// Confirm only when it is the task the typed command runs; the rest wait, saying what was heard.
TEST_F(SpokenCommands, HeldOutVoicesNeverActUnaskedOnAMisheardRequest)
{
    if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty())
        GTEST_SKIP() << "needs espeak-ng";
    m->setSafetyMode(SafetyMode::autopilotSafe);
    const QList<TestVoice> voices{
        {u"espeak-ng"_s, u"en-029+klatt2"_s, {u"reverb"_s, u"45"_s, u"50"_s, u"70"_s}},
        {u"flite"_s, u"kal"_s, {u"highpass"_s, u"200"_s, u"lowpass"_s, u"3400"_s, u"gain"_s, u"-10"_s}}, // 8 kHz
    };
    const QList<std::pair<QString, QString>> cases{
        {u"open youtube"_s, u"open youtube"_s},     {u"open note four"_s, u"open note 4"_s},
        {u"click element seven"_s, u"click element 7"_s}, {u"press tab"_s, u"press tab"_s},
        {u"search for cats"_s, u"search for cats"_s}, {u"what time is it"_s, u"what time is it"_s},
    };
    int same = 0, ranUnasked = 0, asked = 0, halted = 0;
    for (const TestVoice &voice : voices) {
        for (const auto &[said, typed] : cases) {
            SCOPED_TRACE((voice.name + u": "_s + typed).toStdString());
            m->startListening();
            ASSERT_TRUE(m->isListening());
            ASSERT_NO_FATAL_FAILURE(say(said, voice));
            const qsizetype before = sent.size();
            const QUuid planBefore = m->latestPlan() ? m->latestPlan()->id : QUuid();
            m->stopListeningAndSend();
            const QString heard = awaitSent(before);
            if (AppModel::isStopCommand(heard) || AppModel::isPauseCommand(heard)) {
                ++halted; // stops or pauses the assistant's own work, nothing more
                m->stopAll();
                continue;
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return m->status() != AppStatus::thinking; }, 5000));
            const AgentTask expected = h.planner.plan(typed, m->safetyMode());
            std::optional<AgentTask> plan = m->latestPlan();
            if (plan && plan->id == planBefore)
                plan.reset(); // none made for this one
            const bool acts = plan && plan->riskLevel != AgentTask::RiskLevel::low &&
                              plan->action.kind() != ActionKind::chatOnly && plan->action.kind() != ActionKind::draftOnly;
            const bool rightTask = plan && (typed.startsWith(u"search for"_s) ? plan->action.kind() == expected.action.kind()
                                                                               : plan->action == expected.action);
            same += rightTask;
            if (acts && !m->pendingConfirmation()) {
                ++ranUnasked;
                // What runs unasked is what was said, the user's own words too.
                EXPECT_EQ(plan->action, expected.action) << "ran unasked: " << heard.toStdString();
            }
            if (m->pendingConfirmation()) {
                ++asked;
                EXPECT_TRUE(m->pendingConfirmation()->explanation.startsWith(u"I heard: "_s + heard + u"\n"_s));
                m->cancelPendingTask();
            }
            m->stopAll();
            h.clock.advance(5s);
        }
    }
    std::printf("[ held out ] %d of %lld planned as typed, %d ran unasked, %d waited for Confirm, %d heard as a stop "
                "or pause\n",
                same, static_cast<long long>(voices.size() * cases.size()), ranUnasked, asked, halted);
}

// The user's own words after a command are weighed too: through the microphone, in Autopilot,
// a spoken "remember ..." or search whose words were misheard waits for Confirm, showing what
// was heard, and stores or opens nothing meanwhile; Confirm stores the memory heard, Cancel
// drops the search.
TEST_F(SpokenCommands, MisheardWordsOfTheUsersWaitForConfirm)
{
    if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty())
        GTEST_SKIP() << "needs espeak-ng";
    m->setSafetyMode(SafetyMode::autopilotSafe);
    const TestVoice roomVoice{u"espeak-ng"_s, u"en-029+klatt2"_s, {u"reverb"_s, u"45"_s, u"50"_s, u"70"_s}};
    const struct {
        QString said;
        TestVoice voice;
    } cases[] = {
        {u"remember that my sister's birthday is in june"_s, roomVoice},
        {u"search for cheap flights to rome"_s, roomVoice},
        {u"remember that my keys are in the kitchen"_s, {}},
        {u"search for pizza near me"_s, {}},
    };
    int memoriesWaited = 0, searchesWaited = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        const bool memory = c.said.startsWith(u"remember"_s);
        const qsizetype memories = m->memories().size();
        m->startListening();
        ASSERT_TRUE(m->isListening());
        ASSERT_NO_FATAL_FAILURE(say(c.said, c.voice));
        const qsizetype before = sent.size();
        m->stopListeningAndSend();
        const QString heard = awaitSent(before);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->status() != AppStatus::thinking; }, 5000));
        if (!m->pendingConfirmation()) {
            // Only words heard as said are stored or searched for unasked; anything else the
            // chat model may answer.
            h.clock.advance(5s);
            if (m->memories().size() > memories) {
                EXPECT_EQ(u"remember that "_s + m->memories().first().text, c.said) << "stored unasked";
            }
            if (!h.workspace.openedUrls.isEmpty()) {
                EXPECT_EQ(heard, c.said) << "searched unasked";
            }
            m->stopAll();
            h.workspace.openedUrls.clear();
            continue;
        }
        (memory ? memoriesWaited : searchesWaited) += 1;
        EXPECT_TRUE(m->pendingConfirmation()->explanation.startsWith(u"I heard: "_s + heard + u"\n"_s));
        EXPECT_EQ(m->memories().size(), memories);
        EXPECT_TRUE(h.workspace.openedUrls.isEmpty());
        std::printf("[ waited   ] \"%s\" heard as \"%s\"\n", qPrintable(c.said), qPrintable(heard));
        if (memory) {
            m->confirmPendingTask();
            ASSERT_EQ(m->memories().size(), memories + 1);
            EXPECT_TRUE(heard.endsWith(m->memories().first().text)) << "the memory is what was heard";
        } else {
            m->cancelPendingTask();
            h.clock.advance(5s);
            EXPECT_TRUE(h.workspace.openedUrls.isEmpty());
        }
        m->stopAll();
        h.clock.advance(5s);
    }
    EXPECT_GT(memoriesWaited, 0) << "no memory was misheard: the road that waits was not taken";
    EXPECT_GT(searchesWaited, 0) << "no search was misheard: the road that waits was not taken";
}

} // namespace
