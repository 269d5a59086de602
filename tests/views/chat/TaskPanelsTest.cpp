/*
 * Checks that the chat view's cards and panels follow the model: the task timeline, the
 * confirmation bar, the browser results and the skill strip. Tests on the fixture call open()
 * first, which starts a model and builds a shown ChatView on it. Changes then go in as a user
 * would make them, by submitted text and mouse clicks, or straight into a model field through
 * ModelProbe, and the expectations read the widgets and the model back. The long task test is one
 * sequence in which each stage starts from what the stage before left, so its blocks cannot be
 * reordered.
 */
#include "ChatPanelsSupport.h"

#include "views/chat/BrowserResultsPanel.h"
#include "views/chat/ChatView.h"
#include "views/chat/Composer.h"
#include "views/chat/ConfirmationBar.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/chat/OnboardingCard.h"
#include "views/chat/SetupCard.h"
#include "views/chat/SkillStripView.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"
#include "views/components/TaskRunTimeline.h"

#include <QLayout>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tavro::test {
namespace {

using F = AppModel::Field;

// Each call makes a new id, so two steps with the same title are still different steps. A test
// that needs a step's row has to read the id back from the model.
TaskRunStep step(const QString &title, TaskRunStep::State state, const QString &detail = {})
{
    return TaskRunStep{QUuid::createUuid(), title, detail, state};
}

// The id is both the row's key and the number it shows, while elementID appears in the detail
// text: candidate(1, 12, ...) is shown as "#1" and "element #12".
BrowserResultCandidate candidate(int id, int elementID, const QString &title, BrowserResultCandidate::Kind kind)
{
    return {id, elementID, title, kind, true};
}

class TaskPanelsTest : public TabTest {
protected:
    // Has to run before any other helper of the fixture, since model and view are null until then.
    void open(const ModelHarness::Given &given)
    {
        model = &harness.start(given);
        view = std::make_unique<ChatView>(*model, actions, harness.workspace);
        // The view must really be shown: Qt reports a child as not visible while its window is
        // hidden, so the isVisible() checks would otherwise say nothing about the panels.
        show(*view, 800, 900);
    }
    TaskRunTimeline *timeline() const { return view->runTimeline(); }
    ConfirmationBar *bar() const { return view->confirmationBar(); }
    // Read from the model, not from the rows. expectRowsMatchSteps() is what ties the two
    // together, so the tests use both.
    QList<TaskRunStep::State> stepStates() const
    {
        QList<TaskRunStep::State> states;
        for (const TaskRunStep &s : model->taskRunSteps())
            states.append(s.state);
        return states;
    }
    // Each row shows the symbol and colour of its step's state.
    void expectRowsMatchSteps() const
    {
        // The loop below walks the model's steps, so a surplus row would go unnoticed without this
        // size check. A failed ASSERT here ends this helper but not the test that called it.
        ASSERT_EQ(timeline()->rowOrder().size(), model->taskRunSteps().size());
        for (const TaskRunStep &s : model->taskRunSteps()) {
            TaskRunStepRow *row = timeline()->row(s.id);
            ASSERT_TRUE(row);
            // The expected symbol and colour come from the row class's own mapping, so this finds
            // a row that was not updated but not a wrong mapping. The TaskRunStepRows test pins
            // the mapping with literal values.
            EXPECT_EQ(row->stateSymbol()->symbol(), TaskRunStepRow::symbol(s.state));
            EXPECT_EQ(row->stateSymbol()->color(), TaskRunStepRow::color(s.state));
            EXPECT_EQ(row->titleLabel()->text(), s.title);
            EXPECT_EQ(row->detailLabel()->text(), s.detail);
        }
    }
    // Matches the start of a line, so the caller need not know what follows the prefix. Returns 0
    // when no line matches.
    qsizetype logCount(const QString &prefix) const
    {
        qsizetype n = 0;
        for (const QString &line : logMessages(*model))
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order, so the view goes before the actions and the harness
    // it was built on. Keep view last.
    ModelHarness harness;
    // Not owned: it points at the model that harness.start() returned.
    AppModel *model = nullptr;
    IdleChatActions actions;
    std::unique_ptr<ChatView> view;
};

TEST(TaskRunStepRows, EachStateHasItsSymbolAndColour)
{
    // Literal values on purpose: comparing with TaskRunStepRow::symbol() and color() would only
    // compare the mapping with itself.
    const struct {
        TaskRunStep::State state;
        QString symbol;
        ViewColor color;
    } cases[] = {
        {TaskRunStep::State::pending, u"circle"_s, ColorRole::secondary},
        {TaskRunStep::State::running, u"circle.dotted"_s, NamedColor::blue},
        {TaskRunStep::State::completed, u"checkmark.circle.fill"_s, NamedColor::green},
        {TaskRunStep::State::blocked, u"pause.circle.fill"_s, NamedColor::orange},
        {TaskRunStep::State::failed, u"xmark.circle.fill"_s, NamedColor::red},
    };
    for (const auto &c : cases) {
        // A row can be built from a step alone, so the mapping is tested without a model or a
        // timeline.
        TaskRunStepRow row(step(u"Open the app"_s, c.state, u"Working"_s));
        EXPECT_EQ(row.stateSymbol()->symbol(), c.symbol);
        EXPECT_EQ(row.stateSymbol()->color(), c.color);
    }
    TaskRunStepRow row(step(u"A step"_s, TaskRunStep::State::pending));
    EXPECT_EQ(row.titleLabel()->maximumLines(), 2);
    EXPECT_EQ(row.detailLabel()->maximumLines(), 1);
}

// One task from its plan to its end, as the chat shows it.
TEST_F(TaskPanelsTest, ATasksLifeInTheChat)
{
    // Under this safety mode the request below ends in a pending confirmation instead of running
    // at once.
    open({.safetyMode = u"Ask before actions"_s, .onboardingCompleted = true});
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_FALSE(timeline()->isVisible()) << "no steps, no timeline";

    // Planned and waiting.
    model->submitUserText(u"open safari"_s, {});
    ASSERT_TRUE(model->pendingConfirmation());
    // Copied now because the timeline's title is compared with it after the click, when the
    // confirmation may be gone.
    const QString explanation = model->pendingConfirmation()->explanation;
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_EQ(bar()->explanationLabel()->text(), explanation);
    EXPECT_EQ(bar()->explanationLabel()->maximumLines(), 2);
    EXPECT_EQ(bar()->confirmButton()->text(), u"Confirm"_s);
    EXPECT_EQ(bar()->cancelButton()->text(), u"Cancel"_s);
    // Between the transcript and the composer.
    EXPECT_GT(bar()->y(), view->transcript()->y());
    EXPECT_LT(bar()->y(), view->composer()->y());

    // Confirmed: the bar goes, the task runs step by step.
    QTest::mouseClick(bar()->confirmButton(), Qt::LeftButton);
    // Counting log lines would reveal a click handled twice, which the vanished bar alone would
    // not show.
    EXPECT_EQ(logCount(u"User confirmed task: "_s), 1) << "one press, one confirmation";
    EXPECT_FALSE(bar()->isVisible());
    ASSERT_TRUE(timeline()->isVisible());
    EXPECT_EQ(timeline()->titleLabel()->text(), explanation);
    EXPECT_EQ(timeline()->statusLabel()->text(), u"Working"_s);
    // Also guards first() on the next line, which must not be called on an empty list.
    ASSERT_GE(model->taskRunSteps().size(), 2);
    EXPECT_EQ(stepStates().first(), TaskRunStep::State::running);
    expectRowsMatchSteps();
    // Kept for the check after the stop: the same ids in the same order mean the timeline still
    // shows these very steps and not a new plan.
    const QList<QUuid> rows = timeline()->rowOrder();

    // Stopped: unfinished steps are blocked, the title falls back, the status word stays.
    model->stopAll();
    EXPECT_TRUE(timeline()->isVisible()) << "the steps remain after the task";
    EXPECT_EQ(timeline()->titleLabel()->text(), u"Task progress"_s);
    // Compared with the model's own status text rather than a fixed word, so the check holds for
    // whichever status stopAll() leaves.
    EXPECT_EQ(timeline()->statusLabel()->text(), toText(model->status()));
    // One blocked step is enough here; expectRowsMatchSteps() then checks each row against its
    // step.
    EXPECT_TRUE(stepStates().contains(TaskRunStep::State::blocked));
    EXPECT_EQ(timeline()->rowOrder(), rows) << "the same steps keep their rows";
    expectRowsMatchSteps();

    // A second request, cancelled once.
    model->submitUserText(u"open safari"_s, {});
    ASSERT_TRUE(bar()->isVisible());
    // Counted after the request was submitted, so the user's message is already included.
    // Cancelling must add exactly one message; a click handled twice would add two.
    const qsizetype messages = model->messages().size();
    QTest::mouseClick(bar()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_EQ(model->messages().size(), messages + 1);
    EXPECT_EQ(model->messages().last().content, u"Cancelled. I did not take that action."_s);

    // A third, run to its end.
    harness.workspace.applications.insert(AutomationService::safariIdentifier, u"/apps/browser.desktop"_s);
    model->submitUserText(u"open safari"_s, {});
    QTest::mouseClick(bar()->confirmButton(), Qt::LeftButton);
    // Moves the harness clock in steps of 100 ms and stops as soon as the status leaves working.
    // The limit of 200 rounds, 20 seconds of harness time, keeps a stuck task from looping for
    // ever; the status check below then reports it.
    for (int i = 0; i < 200 && model->status() == AppStatus::working; ++i)
        harness.clock.advance(100ms);
    EXPECT_EQ(model->status(), AppStatus::completed);
    EXPECT_EQ(timeline()->statusLabel()->text(), u"Task completed"_s);
    // A completed task must leave no step unfinished, so neither of the two open states may
    // remain.
    EXPECT_FALSE(stepStates().contains(TaskRunStep::State::pending));
    EXPECT_FALSE(stepStates().contains(TaskRunStep::State::running));
    expectRowsMatchSteps();
}

TEST_F(TaskPanelsTest, BrowserPanelShowsTheFirstFiveResults)
{
    open({.onboardingCompleted = true});
    BrowserResultsPanel *panel = view->browserResults();
    EXPECT_FALSE(panel->isVisible());
    using Kind = BrowserResultCandidate::Kind;
    // Ids and element numbers differ in each entry, so mixing them up would show in the labels.
    // The first five entries have five different kinds, and the last two are there to be left out.
    QList<BrowserResultCandidate> all{
        candidate(1, 12, u"Page settings"_s, Kind::pageControl), candidate(2, 30, u"Example Domain"_s, Kind::website),
        candidate(3, 31, u"Annual report"_s, Kind::document),    candidate(4, 32, u"Launch video"_s, Kind::media),
        candidate(5, 33, u"Search hit"_s, Kind::searchResult),   candidate(6, 34, u"Sixth"_s, Kind::website),
        candidate(7, 35, u"Seventh"_s, Kind::website),
    };
    // Writes the field directly, so no page has to be read. The panel is checked with no settle()
    // in between, so it must have changed by the time this call returns.
    ModelProbe::set<F::browserCandidates>(*model, all);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->rowOrder(), (QList<int>{1, 2, 3, 4, 5}));
    BrowserResultRow *first = panel->row(1);
    EXPECT_EQ(first->numberLabel()->text(), u"#1"_s);
    EXPECT_EQ(first->titleLabel()->text(), u"Page settings"_s);
    EXPECT_EQ(first->detailLabel()->text(), u"Page control \u2022 element #12"_s);
    EXPECT_EQ(panel->row(3)->detailLabel()->text(), u"Document \u2022 element #31"_s);
    QStringList shown;
    // Looks at the labels themselves as well as rowOrder(). findChildren() also returns hidden
    // widgets, so a sixth row that was built and merely hidden would fail here if its title is
    // such a label.
    for (ElidingLabel *label : panel->findChildren<ElidingLabel *>())
        shown.append(label->text());
    EXPECT_FALSE(shown.contains(u"Sixth"_s));
    EXPECT_FALSE(shown.contains(u"Seventh"_s));

    // An empty list must hide the panel again, not leave the old rows on screen.
    ModelProbe::set<F::browserCandidates>(*model, QList<BrowserResultCandidate>{});
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(TaskPanelsTest, SkillCardsSubmitTheirPromptAndFlaggedOnesExplainFirst)
{
    open({.onboardingCompleted = true});
    SkillStripView *strip = view->skillStrip();
    ASSERT_EQ(strip->buttonOrder().size(), model->skillCards().size());
    // A copy, so it stays usable after the card list is replaced below. The check that follows
    // makes sure the click takes the path without a notice.
    const SkillCard builtIn = model->skillCards().first();
    ASSERT_FALSE(builtIn.requiresFuturePermission);
    SkillButton *button = strip->button(builtIn.id);
    EXPECT_EQ(button->toolTip(), builtIn.prompt);
    EXPECT_EQ(button->width(), 124);

    // The draft must survive the click: a card submits its own prompt and leaves the typed message
    // alone.
    model->setTypedMessage(u"draft"_s);
    // The old size is the index of the first message the click adds. With 3 messages before, the
    // user's prompt must be at index 3, whatever replies come after it.
    qsizetype before = model->messages().size();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_GT(model->messages().size(), before);
    EXPECT_EQ(model->messages().at(before).role, ChatMessage::Role::user);
    EXPECT_EQ(model->messages().at(before).content, builtIn.prompt);
    EXPECT_EQ(model->typedMessage(), u"draft"_s);

    SkillCard flagged{u"screen-reader"_s, u"Read Screen"_s, u"Needs permission"_s, u"text.viewfinder"_s,
                      u"Read what is on my screen."_s, true};
    QList<SkillCard> cards = model->skillCards();
    // Placed first so that the existing cards all move by one. The button pointer taken earlier
    // must still belong to its card, and it is clicked again further down.
    cards.prepend(flagged);
    ModelProbe::set<F::skillCards>(*model, cards);
    EXPECT_EQ(strip->buttonOrder().first(), flagged.id);
    EXPECT_EQ(strip->button(builtIn.id), button) << "the other cards keep their buttons";

    before = model->messages().size();
    // Marks where the new utterances begin, so speech from the earlier prompt is not searched.
    const qsizetype spoken = harness.synthesizer.utterances().size();
    QTest::mouseClick(strip->button(flagged.id), Qt::LeftButton);
    // The notice comes at index before and the prompt right after it. More messages may follow,
    // hence the lower bound.
    ASSERT_GE(model->messages().size(), before + 2);
    EXPECT_EQ(model->messages().at(before).role, ChatMessage::Role::assistant);
    EXPECT_EQ(model->messages().at(before).content, SkillButton::futurePermissionNotice);
    EXPECT_EQ(model->messages().at(before + 1).role, ChatMessage::Role::user);
    EXPECT_EQ(model->messages().at(before + 1).content, flagged.prompt);
    // The notice is to be read, not spoken. Other speech may follow the prompt, so the loop
    // compares texts instead of expecting silence.
    for (qsizetype i = spoken; i < harness.synthesizer.utterances().size(); ++i)
        EXPECT_NE(harness.synthesizer.utterances().at(i).text, SkillButton::futurePermissionNotice);

    // While the assistant works, the prompt waits in the queue like typed text.
    ModelProbe::setStatus(*model, AppStatus::working);
    QTest::mouseClick(button, Qt::LeftButton);
    // Stops the test before last(), which must not be called on an empty queue.
    ASSERT_FALSE(model->queuedPrompts().isEmpty());
    EXPECT_EQ(model->queuedPrompts().last().text, builtIn.prompt);
    EXPECT_TRUE(model->queuedPrompts().last().attachments.isEmpty());
}

// A streamed token changes only the transcript: no card or panel runs its bindings.
TEST_F(TaskPanelsTest, AStreamedTokenLeavesCardsAndPanelsAlone)
{
    // Onboarding is not marked as completed here, unlike in the other tests, because the
    // onboarding card has to be on screen for the checks at the end.
    open({});
    // One step and one result bring up the timeline and the browser panel, so they too have
    // something that a stray update could overwrite.
    ModelProbe::set<F::taskRunSteps>(*model, QList<TaskRunStep>{step(u"Find it"_s, TaskRunStep::State::running)});
    ModelProbe::set<F::browserCandidates>(
        *model, QList<BrowserResultCandidate>{candidate(1, 4, u"Result"_s, BrowserResultCandidate::Kind::website)});
    ModelProbe::setMessages(*model, {ChatMessage::make(ChatMessage::Role::assistant, u"Hel"_s,
                                                       QDateTime::currentDateTimeUtc(), {})});
    // Lets the updates from this setup finish before the marks are placed. A late one would
    // overwrite a mark and fail the test for the wrong reason.
    settle();

    // Sentinels where each binding would write.
    const QString mark = u"untouched"_s;
    timeline()->titleLabel()->setText(mark);
    timeline()->statusLabel()->setText(mark);
    OnboardingChip *chip = view->onboardingCard()->chips().first();
    chip->label()->setSymbol(u"xmark"_s);
    // A QPointer turns null when its widget is deleted, so a card that was torn down and rebuilt
    // is noticed at the end instead of leaving a dangling pointer.
    const QPointer<QWidget> cards[] = {view->onboardingCard(), view->setupCard(), view->skillStrip(), timeline(),
                                       view->browserResults()};
    const QPointer<ReadinessChip> readiness = view->setupCard()->chip(u"provider"_s);
    readiness->detailLabel()->setText(mark);
    const QPointer<TaskRunStepRow> row = timeline()->row(model->taskRunSteps().first().id);
    row->titleLabel()->setText(mark);
    const QPointer<BrowserResultRow> result = view->browserResults()->row(1);
    const QPointer<SkillButton> skill = view->skillStrip()->button(model->skillCards().first().id);

    // Grows a copy of the same message from "Hel" to "Hello", so the content is all that differs,
    // as after a token.
    QList<ChatMessage> grown = model->messages();
    grown.last().content = u"Hello"_s;
    ModelProbe::setMessages(*model, grown);
    // Gives any binding that was wrongly triggered the time to run; without this, a deferred write
    // would come after the checks and be missed.
    settle();

    EXPECT_EQ(timeline()->titleLabel()->text(), mark);
    EXPECT_EQ(timeline()->statusLabel()->text(), mark);
    EXPECT_EQ(chip->label()->symbolView()->symbol(), u"xmark"_s);
    EXPECT_EQ(readiness->detailLabel()->text(), mark);
    EXPECT_EQ(row->titleLabel()->text(), mark);
    for (const QPointer<QWidget> &card : cards)
        EXPECT_TRUE(card && card->isVisible());
    // These two carry no mark, so the check is that the widgets still exist and were not replaced.
    EXPECT_TRUE(result && skill);
}

} // namespace
} // namespace tavro::test
