#include "VoiceSessionSupport.h"

#include "services/SpokenRequests.h"

#include <algorithm>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using HeardCommand = SpeechRecognizer::HeardCommand;

// What the recognizer's final result says of an utterance: its general words and the
// grammar's reading, weighed either near certain or not.
HeardCommand sure(const QString &transcript, bool withFreeText = false)
{
    HeardCommand command{transcript, withFreeText, 0, 1, 1, 1, 1};
    command.freeTextPosterior = 1;
    command.freeTextWordMargin = SpokenRequests::freeTextWordMarginForCertainty;
    return command;
}
// The command's words near certain, the user's own words after them not.
HeardCommand unsureWords(const QString &transcript)
{
    HeardCommand command = sure(transcript, true);
    command.freeTextPosterior = SpokenRequests::freeTextPosteriorForCertainty / 2;
    return command;
}
HeardCommand unsure(const QString &transcript, bool withFreeText = false)
{
    return HeardCommand{transcript, withFreeText, 0, 1, 0.5, SpokenRequests::wordPosteriorForCertainty / 2};
}

class SpokenConfirmation : public test::VoiceSessionTest {
public:
    SpokenConfirmation() { h.recognizer.finalWhenAudioEnds = false; }

    // Says `general` (the general model's words) as one dictation and sends it; `busy`: while
    // a task runs.
    void say(const QString &general, std::optional<HeardCommand> command, bool busy = false)
    {
        listen();
        hear(general);
        if (busy)
            Probe::set<AppModel::Field::status>(*m, AppStatus::working);
        m->stopListeningAndSend();
        h.recognizer.deliver({SpeechRecognitionUpdate{general, true}, std::nullopt, std::move(command)}, -1);
        settle();
        advance(50ms);
    }
    bool waits() const { return m->pendingConfirmation().has_value(); }
    QString shown() const { return m->pendingConfirmation() ? m->pendingConfirmation()->explanation : QString(); }
};

// A spoken request that does more than answer, list or read waits for Confirm unless it
// was heard for near certain, in every safety mode; the confirmation says what was heard.
TEST_F(SpokenConfirmation, ARequestThatActsWaitsUnlessHeardForNearCertain)
{
    const struct {
        SafetyMode mode;
        QString general;
        std::optional<HeardCommand> command;
        bool waits;
    } cases[] = {
        // Autopilot runs an opened note unasked when typed; heard unsure, it asks.
        {SafetyMode::autopilotSafe, u"open note two"_s, unsure(u"open note 2"_s), true},
        {SafetyMode::autopilotSafe, u"open note two"_s, sure(u"open note 2"_s), false},
        // The general model's words alone are never near certain.
        {SafetyMode::autopilotSafe, u"open google"_s, std::nullopt, true},
        {SafetyMode::autopilotSafe, u"open google"_s, sure(u"open google"_s), false},
        {SafetyMode::autopilotSafe, u"search for cats"_s, unsure(u"search for cats"_s, true), true},
        // What to search for is weighed too: "cats" heard as "payload but".
        {SafetyMode::autopilotSafe, u"search for payload but"_s, unsureWords(u"search for payload but"_s), true},
        {SafetyMode::autopilotSafe, u"search for cats"_s, sure(u"search for cats"_s, true), false},
        // A routine made of misheard words is not stored unasked either.
        {SafetyMode::autopilotSafe, u"create a routine for daily news"_s,
         unsureWords(u"create a routine for daily news"_s), true},
        // A question for the chat model needs none, however it was heard.
        {SafetyMode::autopilotSafe, u"tell me a joke"_s, std::nullopt, false},
        // Reading, listing and answering never wait.
        {SafetyMode::autopilotSafe, u"read note two"_s, unsure(u"read note 2"_s), false},
        {SafetyMode::autopilotSafe, u"list my notes"_s, std::nullopt, false},
        {SafetyMode::autopilotSafe, u"what time is it"_s, std::nullopt, false},
        // Draft only plans no outside action: nothing to confirm.
        {SafetyMode::draftOnly, u"open google"_s, std::nullopt, false},
        // A task that always asks shows what was heard too.
        {SafetyMode::autopilotSafe, u"click element seven"_s, sure(u"click element 7"_s), true},
        {SafetyMode::askBeforeActions, u"open google"_s, sure(u"open google"_s), true},
    };
    for (const auto &c : cases) {
        m->setSafetyMode(c.mode);
        say(c.general, c.command);
        const QString heard = c.command ? SpokenRequests(buildCommandGrammar(planner::spokenPhrases(),
                                                                             AppModel::spokenCommands()),
                                                         AppModel::spokenCommands())
                                              .asTyped(c.command->transcript)
                                        : c.general;
        EXPECT_EQ(waits(), c.waits) << c.general.toStdString() << " in " << toText(c.mode).toStdString();
        if (c.waits) {
            EXPECT_TRUE(shown().startsWith(u"I heard: "_s + heard + u"\n"_s)) << shown().toStdString();
        }
        if (waits())
            m->cancelPendingTask();
        m->stopAll();
        settle();
    }
}

TEST_F(SpokenConfirmation, TypedRequestsAndSureOnesRunAsBefore)
{
    m->setSafetyMode(SafetyMode::autopilotSafe);
    m->setTypedMessage(u"open google"_s);
    m->sendTypedMessage();
    settle();
    EXPECT_FALSE(waits()) << "typed: the user wrote what is run";
    advance(5s);
    EXPECT_EQ(h.workspace.openedUrls.size(), 1);
}

// Confirm runs the task as it was planned: what was heard is shown, not made part of it.
TEST_F(SpokenConfirmation, ConfirmRunsWhatWasPlanned)
{
    m->setSafetyMode(SafetyMode::autopilotSafe);
    say(u"open google"_s, std::nullopt);
    ASSERT_TRUE(waits());
    const QString explanation = m->latestPlan()->explanation;
    EXPECT_EQ(shown(), u"I heard: open google\n"_s + explanation);
    EXPECT_TRUE(std::ranges::any_of(m->messages(), [](const ChatMessage &c) {
        return c.role == ChatMessage::Role::assistant && c.content.startsWith(u"I heard: open google\n\n"_s);
    })) << "the preview says it too";
    EXPECT_EQ(m->taskHistory().first().title, explanation);
    m->confirmPendingTask();
    advance(5s);
    EXPECT_EQ(h.workspace.openedUrls.size(), 1);
    EXPECT_TRUE(logged(u"User confirmed task: "_s + explanation));
}

// The model's own command that acts waits too: a routine heard unsure is offered.
TEST_F(SpokenConfirmation, ARoutineHeardUnsureWaitsForConfirm)
{
    Probe::createRoutine(*m, u"News"_s, u"What is new today?"_s, AgentRoutine::Schedule::manual);
    say(u"run routine one"_s, unsure(u"run routine 1"_s));
    ASSERT_TRUE(waits());
    EXPECT_EQ(m->pendingConfirmation()->action, AgentAction(action::RunRoutine{m->routines().first().id}));
    EXPECT_TRUE(shown().startsWith(u"I heard: run routine 1\n"_s));
}

// A spoken "remember ..." heard unsure waits for Confirm in every safety mode, showing what was
// heard; Confirm stores it, Cancel stores nothing. One heard for near certain, and a typed one,
// are stored at once.
TEST_F(SpokenConfirmation, AMemoryHeardUnsureWaitsForConfirm)
{
    const QString said = u"remember that my sister's birthday is in june"_s;
    const QString memory = u"my sister's birthday is in june"_s;
    for (const SafetyMode mode : allCases<SafetyMode>()) {
        for (const bool confirm : {true, false}) {
            m->setSafetyMode(mode);
            const qsizetype before = m->memories().size();
            say(said, unsureWords(said));
            ASSERT_TRUE(waits()) << toText(mode).toStdString();
            EXPECT_TRUE(shown().startsWith(u"I heard: "_s + said + u"\n"_s)) << shown().toStdString();
            EXPECT_EQ(m->memories().size(), before) << "nothing is stored before Confirm";
            EXPECT_EQ(m->status(), AppStatus::waitingForConfirmation);
            if (confirm) {
                m->confirmPendingTask();
                ASSERT_EQ(m->memories().size(), before + 1);
                EXPECT_EQ(m->memories().first().text, memory);
                EXPECT_EQ(m->messages().last().content,
                          u"Remembered under "_s + toText(m->memoryCategoryDraft()) + u": "_s + memory);
                EXPECT_EQ(m->taskHistory().first().state, TaskHistoryEntry::State::completed);
                EXPECT_EQ(m->status(), AppStatus::idle);
            } else {
                m->cancelPendingTask();
                EXPECT_EQ(m->memories().size(), before);
                EXPECT_EQ(m->taskHistory().first().state, TaskHistoryEntry::State::cancelled);
            }
            EXPECT_FALSE(waits());
            m->stopAll();
            settle();
        }
    }
    // A later task confirmed stores nothing of a memory offered before it.
    const qsizetype stored = m->memories().size();
    m->setSafetyMode(SafetyMode::autopilotSafe);
    say(said, unsureWords(said));
    say(u"open google"_s, std::nullopt);
    ASSERT_TRUE(waits());
    m->confirmPendingTask();
    advance(5s);
    EXPECT_EQ(m->memories().size(), stored);
    EXPECT_EQ(h.workspace.openedUrls.size(), 1);
}

TEST_F(SpokenConfirmation, AMemoryHeardForNearCertainOrTypedIsStoredAtOnce)
{
    m->setSafetyMode(SafetyMode::askBeforeActions);
    say(u"remember that my keys are in the kitchen"_s, sure(u"remember that my keys are in the kitchen"_s, true));
    EXPECT_FALSE(waits());
    ASSERT_EQ(m->memories().size(), 1);
    EXPECT_EQ(m->memories().first().text, u"my keys are in the kitchen"_s);
    m->setTypedMessage(u"remember that the car is blue"_s);
    m->sendTypedMessage();
    settle();
    EXPECT_FALSE(waits());
    ASSERT_EQ(m->memories().size(), 2);
    EXPECT_EQ(m->memories().first().text, u"the car is blue"_s);
    // What would be refused is refused at once, not offered.
    say(u"remember my password is tulip"_s, unsureWords(u"remember my password is tulip"_s));
    EXPECT_FALSE(waits());
    EXPECT_EQ(m->memories().size(), 2);
    EXPECT_TRUE(m->messages().last().content.startsWith(u"I did not save that memory"_s));
}

// Heard while a task runs, the request waits in the queue with what was heard, and asks
// when its turn comes.
TEST_F(SpokenConfirmation, AQueuedSpokenRequestAsksWhenItsTurnComes)
{
    m->setSafetyMode(SafetyMode::autopilotSafe);
    say(u"open google"_s, std::nullopt, true);
    ASSERT_EQ(m->queuedPrompts().size(), 1);
    Probe::set<AppModel::Field::status>(*m, AppStatus::idle);
    Probe::drainPromptQueueSoon(*m);
    advance(1s);
    EXPECT_TRUE(waits());
    EXPECT_TRUE(shown().startsWith(u"I heard: open google\n"_s));
    EXPECT_TRUE(h.workspace.openedUrls.isEmpty());
    m->cancelPendingTask();

    // A memory too: nothing is stored while it waits in the queue, nor when its turn comes.
    say(u"remember that the dog eats at six"_s, unsureWords(u"remember that the dog eats at six"_s), true);
    ASSERT_EQ(m->queuedPrompts().size(), 1);
    EXPECT_TRUE(m->memories().isEmpty());
    Probe::set<AppModel::Field::status>(*m, AppStatus::idle);
    Probe::drainPromptQueueSoon(*m);
    advance(1s);
    EXPECT_TRUE(waits());
    EXPECT_TRUE(shown().startsWith(u"I heard: remember that the dog eats at six\n"_s));
    EXPECT_TRUE(m->memories().isEmpty());
}

} // namespace
