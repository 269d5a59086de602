/*
 * Drives an AppModel and checks that the inspector follows it: which cards are shown, in what
 * order, and with what texts, symbols, colours and step rows. Changes reach the model through its
 * own calls, such as submitUserText and stopAll, or through ModelProbe, which sets one field at a
 * time. Texts and rows are read straight after a change; settle() comes first where line breaking
 * or layout requests are measured. Several tests keep a widget pointer across changes to prove
 * that the inspector updates in place. The last test puts an inspector inside the whole chat panel
 * and follows its buttons to the selected tab.
 */
#include "views/mainwindow/ChatPanelView.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/inspector/InspectorCards.h"
#include "views/inspector/LaunchReadinessCompactCard.h"
#include "views/components/RiskPill.h"
#include "views/inspector/SetupChecklistPanel.h"
#include "views/inspector/ShortcutPanel.h"
#include "views/components/StatusPill.h"
#include "views/components/SymbolView.h"
#include "views/inspector/TavroInspector.h"

#include "InspectorTestSupport.h"

#include <QSignalSpy>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

using F = AppModel::Field;
using Step = TaskRunStep::State;
using test::ModelProbe;
using test::runStep;

// GoogleTest makes a new fixture for each test, so the model starts over and nothing one test sets
// reaches the next.
class Inspector : public test::InspectorTest {
protected:
    Inspector() : model(harness.start({.safetyMode = u"Ask before actions"_s, .onboardingCompleted = true})) {}

    // Lists the cards in the order shownCards() must give them. The confirmation card, when there
    // is one, comes before the plan; the plan card and the empty panel share one slot, so just one
    // of them is expected. Call it after the change under test: the confirmation and plan cards
    // are null until a task has needed them, and a null would end up in the list.
    QList<QWidget *> expectedCards(bool confirmation, bool plan) const
    {
        QList<QWidget *> cards{inspector.findChild<QWidget *>(u"inspectorHeader"_s), inspector.launchReadinessCard(),
                               inspector.checklist(), inspector.shortcuts()};
        if (confirmation)
            cards << inspector.confirmationCard();
        // The cast gives both branches one pointer type, which the conditional operator needs.
        cards << (plan ? static_cast<QWidget *>(inspector.planCard()) : inspector.emptyPlanPanel());
        cards << inspector.timeline() << inspector.findChild<QWidget *>(u"inspectorSuggestedActions"_s);
        return cards;
    }

    // The timeline shows the model's first five steps, each in its state's look.
    void expectTimelineShowsTheModelsSteps() const
    {
        const QList<TaskRunStep> &steps = model.taskRunSteps();
        InspectorTimeline *timeline = inspector.timeline();
        // The label and the rows exclude each other: it is hidden exactly when there is a step to
        // show.
        EXPECT_EQ(timeline->emptyLabel()->isHidden(), !steps.isEmpty());
        QList<QUuid> ids;
        // first() must not be asked for more than the list holds, hence the min: seven steps give
        // five ids, two give two, none gives none.
        for (const TaskRunStep &s : steps.first(std::min<qsizetype>(steps.size(), 5)))
            ids << s.id;
        // Order counts here as well as content. A failed ASSERT leaves only this helper, not the
        // calling test, but it keeps the loop below from using rows that are not there.
        ASSERT_EQ(timeline->rowIDs(), ids);
        for (const QUuid &id : ids) {
            // The find cannot miss, since the ids were taken from this same list.
            const TaskRunStep &s = *std::ranges::find(steps, id, &TaskRunStep::id);
            const InspectorTimelineRow *row = timeline->row(id);
            EXPECT_EQ(row->titleLabel()->text(), s.title);
            EXPECT_EQ(row->detailLabel()->text(), s.detail);
            // The expected look comes from the row class's own look(), so this proves only that
            // the row agrees with its state. The literal symbols and colours are pinned down in
            // FollowsATaskFromPlanToEnd.
            EXPECT_EQ(row->symbol()->symbol(), InspectorTimelineRow::look(s.state).symbol);
            EXPECT_EQ(row->symbol()->color(), InspectorTimelineRow::look(s.state).color);
        }
    }

    // The order of these three members matters. They are initialised from top to bottom and
    // destroyed in reverse, so the inspector is built on a started model and is gone before the
    // harness that supplied it.
    test::ModelHarness harness;
    AppModel &model;
    TavroInspector inspector{model};
};

TEST_F(Inspector, FirstRunShowsTheFixedPartsAndTheEmptyStates)
{
    show(inspector);
    EXPECT_EQ(inspector.width(), 300);
    EXPECT_EQ(inspector.activityLabel()->text(), u"Ready when you are."_s);
    EXPECT_EQ(inspector.statusPill()->status(), AppStatus::idle);
    // Neither card exists before a task needs it, so the tests with a task check the pointers
    // before using them.
    EXPECT_FALSE(inspector.confirmationCard());
    EXPECT_FALSE(inspector.planCard());
    EXPECT_EQ(inspector.shownCards(), expectedCards(false, false));
    EXPECT_FALSE(inspector.timeline()->emptyLabel()->isHidden());
    EXPECT_EQ(inspector.timeline()->emptyLabel()->text(), u"No active task yet."_s);
    QStringList titles, icons;
    // Both lists are gathered in button order, so a swapped pair fails even if each button keeps
    // its own symbol.
    for (const SuggestedActionButton *b : inspector.suggestedActions()) {
        titles << b->text();
        icons << b->symbol();
    }
    EXPECT_EQ(titles, (QStringList{u"Open settings"_s, u"Review safety"_s, u"View logs"_s}));
    EXPECT_EQ(icons, (QStringList{u"slider.horizontal.3"_s, u"hand.raised.fill"_s, u"list.clipboard"_s}));

    // Twenty copies of a 21-character sentence make 420 characters, far more than two lines hold
    // at a width of 300. The line count depends on the laid-out width, so settle() has to run
    // before it is read.
    ModelProbe::set<F::currentActivity>(model, std::optional<QString>(u"Opening the browser. "_s.repeated(20)));
    settle();
    EXPECT_EQ(inspector.activityLabel()->visibleLines().size(), 2);
    EXPECT_TRUE(inspector.activityLabel()->isElided());
    // An optional without a value, not an empty string, is what stands for no activity and brings
    // the default text back.
    ModelProbe::set<F::currentActivity>(model, std::optional<QString>());
    EXPECT_EQ(inspector.activityLabel()->text(), u"Ready when you are."_s);
}

TEST_F(Inspector, PlanCardShowsAtMostFourStepsAndTheLockOnlyWhenItAsks)
{
    show(inspector);
    // Six steps, so that two have to be cut off, and two of them alike, so that rows merged or
    // looked up by their text would show. The numbers follow the position: the second "Two" is row
    // 3.
    AgentTask task = AgentTask::make(u"tidy the desktop"_s, u"I will tidy the desktop."_s,
                                     {u"One"_s, u"Two"_s, u"Two"_s, u"Four"_s, u"Five"_s, u"Six"_s},
                                     action::OpenApp{u"Files"_s});
    task.expectedResult = u"The desktop is tidy."_s;
    task.riskLevel = AgentTask::RiskLevel::high;
    task.requiresConfirmation = true;
    ModelProbe::set<F::latestPlan>(model, std::optional<AgentTask>(task));
    InspectorPlanCard *plan = inspector.planCard();
    // The pointer is used all through the rest of the test, so going on without a card would crash
    // instead of failing.
    ASSERT_TRUE(plan);
    EXPECT_EQ(inspector.shownCards(), expectedCards(false, true));
    EXPECT_EQ(plan->expectedResultLabel()->text(), u"The desktop is tidy."_s);
    EXPECT_EQ(plan->riskPill()->level(), AgentTask::RiskLevel::high);
    EXPECT_EQ(plan->shownSteps(), (QList<std::pair<QString, QString>>{
                                      {u"1"_s, u"One"_s}, {u"2"_s, u"Two"_s}, {u"3"_s, u"Two"_s}, {u"4"_s, u"Four"_s}}));
    EXPECT_FALSE(plan->lockLine()->isHidden());
    EXPECT_EQ(plan->lockLine()->text(), u"Will ask before the final action"_s);

    struct Case {
        QStringList steps;
        bool asks;
        qsizetype rows;
    };
    // The same task is changed and set again, taking the one card from four rows to none, then to
    // one, then back to four. That covers shrinking and growing, while the lock line goes on and
    // off independently of the number of rows.
    for (const Case &c : {Case{{}, false, 0}, Case{{u"Only"_s}, true, 1}, Case{{u"a"_s, u"b"_s, u"c"_s, u"d"_s}, false, 4}}) {
        task.steps = c.steps;
        task.requiresConfirmation = c.asks;
        ModelProbe::set<F::latestPlan>(model, std::optional<AgentTask>(task));
        EXPECT_EQ(inspector.planCard(), plan) << "the card is kept";
        EXPECT_EQ(plan->shownSteps().size(), c.rows);
        EXPECT_EQ(plan->lockLine()->isHidden(), !c.asks);
    }
    // Without a plan the slot goes back to the empty panel, even though the plan card has been
    // made by now.
    ModelProbe::set<F::latestPlan>(model, std::optional<AgentTask>());
    EXPECT_EQ(inspector.shownCards(), expectedCards(false, false));
}

// One task's life: planned and waiting, cancelled; asked again, confirmed and run; then
// a run of seven steps, stopped, and completed.
TEST_F(Inspector, FollowsATaskFromPlanToEnd)
{
    show(inspector);
    // The plan and the pending confirmation are both expected as soon as this call returns; no
    // event loop runs in between.
    model.submitUserText(u"search for local weather"_s, {});
    ASSERT_TRUE(model.pendingConfirmation());
    ASSERT_TRUE(model.latestPlan());
    // This pointer is kept to the end of the second request, where it must still be the
    // inspector's card.
    InspectorConfirmationCard *card = inspector.confirmationCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(inspector.shownCards(), expectedCards(true, true));
    EXPECT_EQ(card->explanationLabel()->text(), model.pendingConfirmation()->explanation);
    EXPECT_EQ(card->cancelButton()->text(), u"Cancel"_s);
    EXPECT_EQ(card->confirmButton()->text(), u"Confirm"_s);
    EXPECT_EQ(card->cancelButton()->buttonStyle(), ButtonStyle::bordered);
    EXPECT_EQ(card->confirmButton()->buttonStyle(), ButtonStyle::borderedProminent);
    EXPECT_EQ(inspector.statusPill()->status(), AppStatus::waitingForConfirmation);
    // The model decides how many steps its plan has, so only the upper limit of four can be
    // checked here.
    EXPECT_LE(inspector.planCard()->shownSteps().size(), 4);
    EXPECT_EQ(inspector.planCard()->lockLine()->isHidden(), !model.latestPlan()->requiresConfirmation);

    // Exact lines are counted instead of searched for, so one click that is handled twice shows up
    // as 2.
    auto count = [](const QStringList &lines, const QString &line) { return lines.count(line); };
    // Like logs below, this reads the model anew at each call, so the same lambda serves before
    // and after a click.
    auto messages = [&] {
        QStringList texts;
        for (const ChatMessage &message : model.messages())
            texts << message.content;
        return texts;
    };
    auto logs = [&] {
        QStringList lines;
        for (const LocalLogEntry &entry : model.logs())
            lines << entry.message;
        return lines;
    };
    card->cancelButton()->click();
    EXPECT_FALSE(model.pendingConfirmation());
    EXPECT_EQ(count(messages(), u"Cancelled. I did not take that action."_s), 1);
    EXPECT_EQ(count(logs(), u"User cancelled pending task."_s), 1);
    // Cancelling takes away only the confirmation card; the plan that was turned down stays in
    // view.
    EXPECT_EQ(inspector.shownCards(), expectedCards(false, true));
    EXPECT_EQ(inspector.statusPill()->status(), AppStatus::idle);

    model.submitUserText(u"search for local weather"_s, {});
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(inspector.confirmationCard(), card) << "the card is kept between tasks";
    EXPECT_EQ(inspector.shownCards(), expectedCards(true, true));
    // Copied before the click, because confirming clears the pending task this text belongs to.
    const QString explanation = model.pendingConfirmation()->explanation;
    card->confirmButton()->click();
    EXPECT_FALSE(model.pendingConfirmation());
    EXPECT_EQ(count(logs(), u"User confirmed task: "_s + explanation), 1);
    EXPECT_EQ(inspector.shownCards(), expectedCards(false, true));
    expectTimelineShowsTheModelsSteps();
    // The harness clock moves only when told to. Whatever the run does with its steps in these 30
    // seconds, the timeline has to match the model afterwards.
    harness.clock.advance(30s);
    expectTimelineShowsTheModelsSteps();

    // The first five steps have five different states, so each look is seen once; the last two lie
    // beyond the timeline's limit and must get no row.
    const QList<TaskRunStep> seven{
        runStep(u"Find the app"_s, Step::completed, u"Done"_s), runStep(u"Open it"_s, Step::running, u"Working"_s),
        runStep(u"Wait for it"_s, Step::pending, u"Waiting"_s), runStep(u"Ask first"_s, Step::blocked, u"Paused"_s),
        runStep(u"Type"_s, Step::failed, u"Failed"_s),          runStep(u"Sixth"_s, Step::pending, u"Waiting"_s),
        runStep(u"Seventh"_s, Step::pending, u"Waiting"_s)};
    ModelProbe::set<F::taskRunSteps>(model, seven);
    ModelProbe::setStatus(model, AppStatus::working);
    ModelProbe::set<F::currentActivity>(model, std::optional<QString>(u"Opening Files"_s));
    EXPECT_EQ(inspector.timeline()->rowIDs().size(), 5);
    expectTimelineShowsTheModelsSteps();
    EXPECT_EQ(inspector.activityLabel()->text(), u"Opening Files"_s);
    // In the order of the first five steps above, and written out literally so that a change in
    // look() itself is noticed.
    const std::pair<QString, ViewColor> looks[] = {
        {u"checkmark.circle.fill"_s, NamedColor::green}, {u"arrow.triangle.2.circlepath"_s, NamedColor::blue},
        {u"circle"_s, ColorRole::secondary},             {u"hand.raised.fill"_s, NamedColor::orange},
        {u"xmark.circle.fill"_s, NamedColor::red}};
    for (int i = 0; i < 5; ++i) {
        const InspectorTimelineRow *row = inspector.timeline()->row(seven[i].id);
        EXPECT_EQ(row->symbol()->symbol(), looks[i].first) << i;
        EXPECT_EQ(row->symbol()->color(), looks[i].second) << i;
    }

    // Taken before the stop, to be compared with the row found under the same id afterwards.
    const InspectorTimelineRow *first = inspector.timeline()->row(seven[0].id);
    model.stopAll();
    EXPECT_EQ(inspector.statusPill()->status(), model.status());
    EXPECT_EQ(inspector.activityLabel()->text(), u"Ready when you are."_s);
    expectTimelineShowsTheModelsSteps();
    EXPECT_EQ(inspector.timeline()->row(seven[0].id), first) << "a row is updated in place";
    // This step was running. After the stop it has the raised hand, the symbol a blocked step had
    // in the table above.
    EXPECT_EQ(inspector.timeline()->row(seven[1].id)->symbol()->symbol(), u"hand.raised.fill"_s);

    // A copy with the same ids, so the rows can be matched to their steps; only the states differ.
    // Writing to it leaves seven as it was.
    QList<TaskRunStep> done = seven;
    for (TaskRunStep &s : done)
        s.state = Step::completed;
    ModelProbe::set<F::taskRunSteps>(model, done);
    ModelProbe::setStatus(model, AppStatus::completed);
    expectTimelineShowsTheModelsSteps();
    EXPECT_EQ(inspector.statusPill()->status(), AppStatus::completed);

    ModelProbe::set<F::taskRunSteps>(model, QList<TaskRunStep>{});
    EXPECT_TRUE(inspector.timeline()->rowIDs().isEmpty());
    EXPECT_FALSE(inspector.timeline()->emptyLabel()->isHidden());
}

// A streamed answer changes the messages many times a second; none of it is the
// inspector's, so not one of its widgets is made, dropped or given a new text.
TEST_F(Inspector, AStreamedAnswerRebuildsNothing)
{
    show(inspector);
    model.submitUserText(u"search for local weather"_s, {});
    // A known single step, so that the row count after the later append is exactly two.
    ModelProbe::set<F::taskRunSteps>(model, QList<TaskRunStep>{runStep(u"Open it"_s, Step::running, u"Working"_s)});
    // Layout work left over from building the task must be finished before the snapshot and the
    // counting start, or it would be blamed on the answer.
    settle();
    // Pointers reveal widgets made, dropped or reordered, and the text reveals a label that was
    // rewritten. Widgets of other classes get an empty string, so for them only the pointer
    // counts.
    auto snapshot = [&] {
        QList<std::pair<QWidget *, QString>> widgets;
        for (QWidget *w : inspector.findChildren<QWidget *>()) {
            const auto *label = qobject_cast<ElidingLabel *>(w);
            widgets.append({w, label ? label->text() : QString()});
        }
        return widgets;
    };
    const auto before = snapshot();
    int layoutRequests = 0;
    // Counts layout requests, which Qt sends when a widget's layout has been invalidated. This
    // catches needless work that ends with the same widgets and texts. Returning false lets each
    // event go on to its widget, so watching changes nothing.
    struct Counter : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::LayoutRequest)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &layoutRequests;
    for (QWidget *w : inspector.findChildren<QWidget *>())
        w->installEventFilter(&counter);

    ChatMessage reply = ChatMessage::make(ChatMessage::Role::assistant, {}, QDateTime::currentDateTimeUtc());
    ModelProbe::appendMessage(model, reply);
    // Each token puts in a whole new message list whose last entry has grown: "Here", then "Here
    // is", and so on, four changes in all.
    for (const QString &token : {u"Here"_s, u" is"_s, u" the"_s, u" answer."_s}) {
        QList<ChatMessage> messages = model.messages();
        messages.last().content += token;
        ModelProbe::setMessages(model, messages);
    }
    // Layout requests are posted, not sent at once, so they must be delivered before a count of
    // zero means anything.
    settle();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(layoutRequests, 0);

    // A new step adds its row and leaves every other card, and the row already there, alone.
    const QUuid first = model.taskRunSteps()[0].id;
    InspectorTimelineRow *firstRow = inspector.timeline()->row(first);
    QList<TaskRunStep> steps = model.taskRunSteps();
    steps.append(runStep(u"Read the results"_s, Step::pending, u"Waiting"_s));
    ModelProbe::set<F::taskRunSteps>(model, steps);
    settle();
    EXPECT_EQ(inspector.timeline()->row(first), firstRow);
    EXPECT_EQ(inspector.timeline()->rowIDs().size(), 2);
    int gone = 0;
    const QList<QWidget *> now = inspector.findChildren<QWidget *>();
    // The new row brings widgets of its own, so the two snapshots can no longer be equal. Instead
    // each earlier widget is looked up among the present ones.
    for (const auto &[widget, text] : before) {
        // This test has to come before the cast: a widget that is gone may only be compared by
        // address, not used.
        if (!now.contains(widget))
            ++gone;
        else if (const auto *label = qobject_cast<ElidingLabel *>(widget); label && label->text() != text)
            ADD_FAILURE() << "a label changed: " << label->text().toStdString();
    }
    EXPECT_EQ(gone, 0);
}

TEST_F(Inspector, SuggestedActionsSwitchTheWindowsTab)
{
    // This panel shares the fixture's model but has its own inspector, and that is the one whose
    // buttons are clicked.
    ChatPanelView panel(model, harness.workspace, PanelTab::chat);
    show(panel, 1200, 800);
    QSignalSpy changes(&panel, &ChatPanelView::selectedTabChanged);
    const QList<SuggestedActionButton *> buttons = panel.inspector()->suggestedActions();
    ASSERT_EQ(buttons.size(), 3);
    // In the order of the buttons. The panel opens on chat, so each of the three clicks is a real
    // change and gives one signal.
    const PanelTab tabs[] = {PanelTab::settings, PanelTab::safety, PanelTab::logs};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->click();
        EXPECT_EQ(panel.selectedTab(), tabs[i]);
    }
    EXPECT_EQ(changes.count(), 3);
    // Logs is already selected, so this fourth click must leave the count at 3.
    buttons[2]->click();
    EXPECT_EQ(changes.count(), 3) << "the tab already shown stays";
    EXPECT_EQ(panel.selectedTab(), PanelTab::logs);
}

} // namespace
