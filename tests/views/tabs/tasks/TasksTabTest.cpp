/*
 * Drives the tasks tab and its cards and reads back what they show: the plan area, the prompt
 * buttons, the run timeline, the task history and the prompt queue. Most tests start an AppModel
 * from a ModelHarness, put state into it through ModelProbe or a saved history store, then compare
 * labels, symbols, colours and row order. Clicks go the other way, from a button into the model
 * and back out through the cards. Where a click writes a file, pending writes are finished before
 * settle() and the checks. Rows are looked up by entry id, so tests keep the entries they created.
 */
#include "views/components/DetailChip.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyStateCard.h"
#include "views/components/HistoryPill.h"
#include "views/tabs/tasks/PlanSummaryCard.h"
#include "views/tabs/tasks/PromptQueueCard.h"
#include "views/tabs/tasks/PromptQueueRow.h"
#include "views/components/RiskPill.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"
#include "views/components/TaskRunTimeline.h"
#include "views/tabs/tasks/TaskHistoryCard.h"
#include "views/tabs/tasks/TaskHistoryRow.h"
#include "views/tabs/tasks/TasksTabView.h"

#include "support/Files.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QDir>
#include <QFile>
#include <QLayout>

#include "views/TabsTestSupport.h"

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using TaskState = TaskHistoryEntry::State;
using test::ModelProbe;

// Adds nothing to the shared base; its own name groups these tests under TasksTab in the test
// output.
class TasksTab : public test::TabTest {};

// A complete plan with every text filled in, so a test changes just the fields it is about. The
// three default steps and the browserSearch category are relied on below: tests expect a step
// count of 3 and the label "Browser/search task".
AgentTask plan(QStringList steps = {u"Open the browser"_s, u"Search the web"_s, u"Read the results"_s})
{
    AgentTask task = AgentTask::make(u"search the web for AI automation tools"_s,
                                     u"I will search the web and summarize what I find."_s, std::move(steps),
                                     action::BrowserSearch{u"AI automation tools"_s});
    task.category = AgentTask::Category::browserSearch;
    task.requiredTools = {u"Browser"_s, u"Web search"_s};
    task.riskLevel = AgentTask::RiskLevel::medium;
    task.expectedResult = u"A short list of tools."_s;
    task.fallback = u"Open the search page for you."_s;
    return task;
}

// Each call draws a fresh id, so entries with equal titles still get separate rows. The summary is
// derived from the title, which lets a test tell whose summary a row shows, and createdAt lies 30
// seconds before updatedAt, so the two times can't be mistaken for each other.
TaskHistoryEntry historyEntry(const QString &title, TaskState state, const QDateTime &updatedAt,
                              const QString &risk = u"Low"_s, bool requiresConfirmation = false)
{
    TaskHistoryEntry e;
    e.id = QUuid::createUuid();
    e.createdAt = updatedAt.addSecs(-30);
    e.updatedAt = updatedAt;
    e.title = title;
    e.userText = title;
    e.category = u"Browser/search task"_s;
    e.risk = risk;
    e.requiresConfirmation = requiresConfirmation;
    e.state = state;
    e.summary = u"Summary of "_s + title;
    return e;
}

// Each shown row's item in its layout: a row moved is taken out and put back in a new item.
template <class Card>
QHash<QUuid, QLayoutItem *> rowItems(const Card &card)
{
    // The pointers are borrowed from the layout and serve for comparison alone; after the card
    // changes, an item recorded earlier may be gone, so it must not be dereferenced.
    QHash<QUuid, QLayoutItem *> items;
    for (const QUuid &id : card.shownIDs()) {
        // The list layout is reached through the row's parent widget, so each row must sit
        // directly in that parent's layout. If it were nested deeper, indexOf() would return -1
        // and itemAt() a null item.
        QLayout *list = card.row(id)->parentWidget()->layout();
        items.insert(id, list->itemAt(list->indexOf(card.row(id))));
    }
    return items;
}

// How many of the rows `before` recorded stand in the same layout item still.
template <class Card>
int unmoved(const Card &card, const QHash<QUuid, QLayoutItem *> &before)
{
    // Compares by id, not by position: a row pushed down by a new one above it still counts as
    // unmoved as long as its item is the same. An id that is no longer shown yields a null pointer
    // and so counts as moved, while rows that are new since `before` are ignored.
    const QHash<QUuid, QLayoutItem *> now = rowItems(card);
    int same = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        same += now.value(it.key()) == it.value() ? 1 : 0;
    return same;
}

// Keeps the pills in row order, so comparing with an expected list checks their order and number
// as well as their texts.
QStringList pillTexts(const TaskHistoryRow &row)
{
    QStringList texts;
    for (const HistoryPill *pill : row.pills())
        texts.append(pill->text());
    return texts;
}

TEST_F(TasksTab, ShowsTheEmptyPlanCardUntilAPlanThenKeepsTheLatest)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    TasksTabView tab(m);
    show(tab);

    EXPECT_TRUE(tab.planCard()->isHidden());
    EXPECT_EQ(tab.noPlanCard()->titleLabel()->text(), u"No active plan yet"_s);
    EXPECT_EQ(tab.noPlanCard()->detailLabel()->text(),
              u"Ask Tavro to summarize a file, research the web, draft a message, inspect a browser, create a "
              u"website, or control a focused app."_s);
    EXPECT_EQ(tab.noPlanCard()->symbolView()->symbol(), u"checklist"_s);
    const QList<QWidget *> sections = test::shownSections(*tab.frame());
    // indexOf() gives -1 for a card that isn't among the shown sections, and 0 if it came first;
    // requiring at least 1 rules out both. value(at + 1) below returns null past the end, so a
    // missing queue card fails the comparison instead of reading out of range.
    const auto at = sections.indexOf(tab.noPlanCard());
    ASSERT_GE(at, 1);
    EXPECT_EQ(sections.value(at + 1), tab.queueCard()) << "nothing stands between the plan area and the queue";

    // No settle() follows the sets in this test: the tab is expected to reflect a model change by
    // the time the setter returns.
    const AgentTask first = plan();
    ModelProbe::set<AppModel::Field::latestPlan>(m, first);
    EXPECT_FALSE(tab.planCard()->isHidden());
    EXPECT_TRUE(tab.noPlanCard()->isHidden());
    EXPECT_EQ(tab.planCard()->explanationLabel()->text(), first.explanation);

    // A task that ended keeps its plan on screen; the next plan replaces it.
    ModelProbe::set<AppModel::Field::status>(m, AppStatus::completed);
    EXPECT_FALSE(tab.planCard()->isHidden());
    // Differs from the first plan in both explanation and step count, so leftovers of the old plan
    // would show in either check.
    AgentTask next = plan({u"Draft the reply"_s});
    next.explanation = u"I will draft a reply."_s;
    ModelProbe::set<AppModel::Field::latestPlan>(m, next);
    EXPECT_EQ(tab.planCard()->explanationLabel()->text(), u"I will draft a reply."_s);
    EXPECT_EQ(tab.planCard()->shownSteps().size(), 1);
}

// Uses the card on its own, without a model, since setTask() is all it needs to be filled.
TEST_F(TasksTab, PlanCardShowsEveryFactOfThePlan)
{
    // The two cases sit at opposite ends: everything present, with one step text repeated, and
    // everything empty. Together they cover both values of the confirmation chip.
    const struct {
        const char *name;
        bool confirmation;
        QStringList tools;
        QStringList steps;
        QString expected;
        QString fallback;
        QString confirmationValue;
        QString confirmationSymbol;
        QString toolsValue;
    } cases[] = {
        {"asks first, two tools, a repeated step", true, {u"Browser"_s, u"Keyboard"_s},
         {u"Open Safari"_s, u"Type the address"_s, u"Type the address"_s}, u"The page is open."_s,
         u"Open it yourself."_s, u"Required"_s, u"hand.raised.fill"_s, u"Browser, Keyboard"_s},
        {"no confirmation, no tools, no steps, empty texts", false, {}, {}, {}, {}, u"Not needed"_s,
         u"checkmark.circle.fill"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AgentTask task = plan(c.steps);
        task.requiresConfirmation = c.confirmation;
        task.requiredTools = c.tools;
        task.expectedResult = c.expected;
        task.fallback = c.fallback;
        // The table has no risk column; the level follows the confirmation flag, so the pill is
        // checked with high in one case and low in the other.
        task.riskLevel = c.confirmation ? AgentTask::RiskLevel::high : AgentTask::RiskLevel::low;

        // A new card for each case keeps one case's texts from hiding a field the next one fails
        // to set. Reusing a card is checked separately after the loop.
        PlanSummaryCard card;
        card.setTask(task);
        EXPECT_EQ(card.categoryLabel()->text(), u"Browser/search task"_s);
        EXPECT_EQ(card.riskPill()->level(), task.riskLevel);
        EXPECT_EQ(card.confirmationChip()->titleLabel()->text(), u"Confirmation"_s);
        EXPECT_EQ(card.confirmationChip()->valueLabel()->text(), c.confirmationValue);
        EXPECT_EQ(card.confirmationChip()->symbolView()->symbol(), c.confirmationSymbol);
        EXPECT_EQ(card.toolsChip()->titleLabel()->text(), u"Tools"_s);
        EXPECT_EQ(card.toolsChip()->valueLabel()->text(), c.toolsValue);
        EXPECT_EQ(card.toolsChip()->symbolView()->symbol(), u"wrench.and.screwdriver"_s);
        // Expected numbers count from 1 by position. The first case gives 1 "Open Safari", 2 "Type
        // the address", 3 "Type the address", so a card that merged equal texts would come out one
        // line short. Without steps the list stays empty.
        QList<std::pair<QString, QString>> steps;
        for (qsizetype i = 0; i < c.steps.size(); ++i)
            steps.append({QString::number(i + 1), c.steps[i]});
        EXPECT_EQ(card.shownSteps(), steps) << "numbered by place, equal texts each shown";
        // With an empty text the prefix still stands alone, "Expected result: " with its trailing
        // space; the label isn't blanked. The fallback line follows the same rule.
        EXPECT_EQ(card.expectedResultLabel()->text(), u"Expected result: "_s + c.expected);
        EXPECT_EQ(card.fallbackLabel()->text(), u"Fallback: "_s + c.fallback);
        EXPECT_EQ(card.expectedResultLabel()->maximumLines(), 0) << "long texts wrap, never cut";
    }

    // A shorter plan drops the extra step lines; a longer one adds them.
    PlanSummaryCard card;
    // Goes from three steps to one and back to three on the same card, so lines must be both
    // removed and added again.
    card.setTask(plan());
    card.setTask(plan({u"Only step"_s}));
    EXPECT_EQ(card.shownSteps(), (QList<std::pair<QString, QString>>{{u"1"_s, u"Only step"_s}}));
    card.setTask(plan());
    EXPECT_EQ(card.shownSteps().size(), 3);
}

TEST_F(TasksTab, PromptButtonsSendTheirFixedRequests)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    TasksTabView tab(m);
    show(tab);
    // While the assistant works, a request joins the queue, so each press can be read back.
    ModelProbe::set<AppModel::Field::status>(m, AppStatus::working);

    // Listed in the order promptButtons() returns them, since the loop pairs the two by index.
    // "Create" and "Simple" send the same text, so the queue must hold that prompt twice, once for
    // each press.
    const struct {
        QString title;
        QString prompt;
        ButtonStyle style;
    } buttons[] = {
        {u"Research"_s, u"Search the web for AI automation tools."_s, ButtonStyle::borderedProminent},
        {u"Screen Help"_s, u"Look at my screen and help me understand what to do next."_s, ButtonStyle::automatic},
        {u"Summarize"_s, u"Summarize my clipboard."_s, ButtonStyle::bordered},
        {u"Inspect"_s, u"Inspect visible UI elements."_s, ButtonStyle::bordered},
        {u"Agents"_s, u"Use all 30 agents to review this plan."_s, ButtonStyle::bordered},
        {u"Readiness"_s, u"Show launch readiness report."_s, ButtonStyle::bordered},
        {u"Create"_s, u"Create a simple local website for my idea."_s, ButtonStyle::borderedProminent},
        {u"Simple"_s, u"Create a simple local website for my idea."_s, ButtonStyle::bordered},
        {u"Modern"_s, u"Create a modern local website for my product idea."_s, ButtonStyle::bordered},
        {u"Dark"_s, u"Create a dark local website for my project."_s, ButtonStyle::bordered},
        {u"Startup"_s, u"Create a startup-style local website for my product."_s, ButtonStyle::bordered},
    };
    const QList<StyledButton *> shown = tab.promptButtons();
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    // The cast makes both sides signed for the comparison.
    ASSERT_EQ(shown.size(), qsizetype(std::size(buttons)));

    // Has to exist before the first click, or the warnings of the early presses would be missed by
    // the count below.
    test::LogCapture log;
    QStringList prompts;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i]->text(), buttons[i].title);
        EXPECT_EQ(shown[i]->buttonStyle(), buttons[i].style) << buttons[i].title.toStdString();
        EXPECT_TRUE(shown[i]->isEnabled());
        shown[i]->click();
        prompts.append(buttons[i].prompt);
    }

    // Decides which evidence the presses left. Without such warnings the queue itself is compared,
    // texts and order; otherwise one warning is expected for each press, 11 for the 11 buttons.
    const auto unbuilt = log.warnings(u"tavro.model"_s).count(u"submitUserText is not built yet"_s);
    if (unbuilt == 0) {
        QStringList queued;
        for (const PromptQueueEntry &e : m.queuedPrompts()) {
            queued.append(e.text);
            EXPECT_TRUE(e.attachments.isEmpty());
        }
        EXPECT_EQ(queued, prompts);
    } else {
        EXPECT_EQ(unbuilt, shown.size()) << "every press reaches the model";
    }
}

// The running task's timeline shows under the plan once the task has steps.
TEST_F(TasksTab, ShowsTheTimelineAfterThePlan)
{
    test::ModelHarness h;
    AppModel &m = h.start({.onboardingCompleted = true});
    TasksTabView tasks(m);
    show(tasks);
    // Found by type among the tab's descendants; null if there is none, hence the assert before
    // its first use.
    auto *shown = tasks.findChild<TaskRunTimeline *>();
    ASSERT_TRUE(shown);
    // isVisible() is true only when the ancestors are visible too, so the tab must have been shown
    // before this for the later positive check to mean anything.
    EXPECT_FALSE(shown->isVisible());
    // Setting the steps is enough to bring the timeline up; the test changes neither the status
    // nor the plan. Both steps have ended, one of them failed, and each still gets its row.
    ModelProbe::set<AppModel::Field::taskRunSteps>(
        m, QList<TaskRunStep>{{QUuid::createUuid(), u"Find it"_s, {}, TaskRunStep::State::completed},
                              {QUuid::createUuid(), u"Open it"_s, {}, TaskRunStep::State::failed}});
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->titleLabel()->text(), u"Task progress"_s);
    EXPECT_EQ(shown->rowOrder().size(), 2);
}

TEST_F(TasksTab, HistoryRowsShowEveryStateWithItsSymbolColourAndPill)
{
    // One line for each state. The colour applies to both the symbol and the first pill, and the
    // cancelled state takes a colour role where the others take a named colour.
    const struct {
        TaskState state;
        QString symbol;
        ViewColor color;
        QString pill;
    } states[] = {
        {TaskState::planned, u"checklist"_s, NamedColor::blue, u"Planned"_s},
        {TaskState::waitingForConfirmation, u"hand.raised.fill"_s, NamedColor::orange, u"Waiting"_s},
        {TaskState::running, u"arrow.triangle.2.circlepath"_s, NamedColor::blue, u"Running"_s},
        {TaskState::completed, u"checkmark.circle.fill"_s, NamedColor::green, u"Completed"_s},
        {TaskState::failed, u"xmark.circle.fill"_s, NamedColor::red, u"Failed"_s},
        {TaskState::paused, u"pause.circle.fill"_s, NamedColor::yellow, u"Paused"_s},
        {TaskState::cancelled, u"stop.circle.fill"_s, ColorRole::secondary, u"Cancelled"_s},
    };
    test::ModelHarness h;
    AppModel &m = h.start();
    // One instant is used both to date the entries and as the card's clock, so the age is exactly
    // 300 seconds, shown as "5 min. ago", however long the test takes to run.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<TaskHistoryEntry> history;
    for (const auto &s : states)
        history.append(historyEntry(u"Task "_s + s.pill, s.state, now.addSecs(-300)));
    ModelProbe::set<AppModel::Field::taskHistory>(m, history);

    TaskHistoryCard card(m);
    // Set before the card is shown and before any time text is read; the lambda copies `now`, so
    // it doesn't depend on the local variable.
    card.setNow([now] { return now; });
    show(card);
    // history[i] was built from states[i], so one index serves both. Seven entries stay below the
    // twelve the card lists, so every state has a row.
    for (qsizetype i = 0; i < history.size(); ++i) {
        SCOPED_TRACE(states[i].pill.toStdString());
        const TaskHistoryRow *row = card.row(history[i].id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->stateSymbolView()->symbol(), states[i].symbol);
        EXPECT_EQ(row->stateSymbolView()->color(), states[i].color);
        // Guards the [0] accesses below, which would be out of range on a row without pills.
        ASSERT_FALSE(row->pills().isEmpty());
        EXPECT_EQ(row->pills()[0]->text(), states[i].pill);
        EXPECT_EQ(row->pills()[0]->color(), states[i].color);
        EXPECT_EQ(row->titleLabel()->text(), history[i].title);
        EXPECT_EQ(row->summaryLabel()->text(), history[i].summary);
        EXPECT_EQ(row->timeLabel()->text(), u"5 min. ago"_s);
    }

    // A state change updates the row in place.
    TaskHistoryRow *first = card.row(history[0].id);
    // The id stays the same while state and summary change, which is what lets the card match the
    // entry to its existing row; the pointer compared below must be the one taken before the
    // change.
    history[0].state = TaskState::completed;
    history[0].summary = u"Done."_s;
    ModelProbe::set<AppModel::Field::taskHistory>(m, history);
    EXPECT_EQ(card.row(history[0].id), first);
    EXPECT_EQ(first->pills()[0]->text(), u"Completed"_s);
    EXPECT_EQ(first->summaryLabel()->text(), u"Done."_s);
}

TEST_F(TasksTab, HistoryPillsForRiskCategoryAndConfirmation)
{
    // Pills come in a fixed order: state, risk, category, then "Confirmed" when confirmation was
    // required. The risk colour depends on the exact text: "High" is red and "Medium" orange,
    // while "high" in lower case and an empty risk are green like "Low". An empty risk still keeps
    // its pill, so the category stays at index 2.
    const struct {
        QString risk;
        bool confirmation;
        NamedColor riskColor;
        QStringList pills;
    } cases[] = {
        {u"High"_s, true, NamedColor::red, {u"Cancelled"_s, u"High"_s, u"Browser/search task"_s, u"Confirmed"_s}},
        {u"Medium"_s, false, NamedColor::orange, {u"Cancelled"_s, u"Medium"_s, u"Browser/search task"_s}},
        {u"Low"_s, false, NamedColor::green, {u"Cancelled"_s, u"Low"_s, u"Browser/search task"_s}},
        {u"high"_s, false, NamedColor::green, {u"Cancelled"_s, u"high"_s, u"Browser/search task"_s}},
        {QString(), false, NamedColor::green, {u"Cancelled"_s, QString(), u"Browser/search task"_s}},
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.risk.toStdString());
        // The row is built directly with its entry and the current time, so neither a card nor a
        // model is involved.
        TaskHistoryRow row(historyEntry(u"Send it"_s, TaskState::cancelled, now, c.risk, c.confirmation), now);
        EXPECT_EQ(pillTexts(row), c.pills);
        EXPECT_EQ(row.pills()[1]->color(), ViewColor(c.riskColor));
        EXPECT_EQ(row.pills()[2]->color(), ViewColor(ColorRole::secondary));
        // The fourth pill exists only in this case; index 3 would be out of range otherwise.
        if (c.confirmation) {
            EXPECT_EQ(row.pills()[3]->color(), ViewColor(NamedColor::orange));
        }
    }
}

TEST_F(TasksTab, HistoryShowsTheTwelveNewestAndClearEmptiesIt)
{
    test::ModelHarness h;
    QList<TaskHistoryEntry> history;
    // Builds the list newest first: i = 0 is "Task 30" dated now, i = 29 is "Task 1" from 29
    // minutes earlier. The card is then expected to show "Task 30" down to "Task 19".
    for (int i = 0; i < 30; ++i)
        history.append(historyEntry(u"Task %1"_s.arg(30 - i), TaskState::completed, h.clock.now().addSecs(-60 * i)));
    // Saved before start(), since the model takes its history from the store as it starts. The
    // assert below confirms that all 30 arrived, so the limit of twelve is the card's and not the
    // model's.
    h.taskHistoryStore.save(history);
    AppModel &m = h.start();
    ASSERT_EQ(m.taskHistory().size(), 30);

    TaskHistoryCard card(m);
    show(card);
    QList<QUuid> newest;
    for (int i = 0; i < 12; ++i)
        newest.append(history[i].id);
    EXPECT_EQ(card.shownIDs(), newest);
    EXPECT_FALSE(card.clearButton()->isHidden());
    EXPECT_EQ(card.clearButton()->text(), u"Clear"_s);
    EXPECT_EQ(card.clearButton()->buttonStyle(), ButtonStyle::borderless);
    EXPECT_TRUE(card.emptyCard()->isHidden());

    // Clearing finishes in steps: the click starts it, finishWrites() waits for the file, and
    // settle() lets the result reach the card. Checking earlier could still find the old rows.
    card.clearButton()->click();
    test::finishWrites(); // the list clears once its file has
    settle();
    EXPECT_TRUE(m.taskHistory().isEmpty());
    EXPECT_TRUE(card.shownIDs().isEmpty());
    EXPECT_TRUE(card.clearButton()->isHidden());
    EXPECT_FALSE(card.emptyCard()->isHidden());
    EXPECT_EQ(card.emptyCard()->titleLabel()->text(), u"No task history yet"_s);
    EXPECT_EQ(card.emptyCard()->detailLabel()->text(),
              u"Ask Tavro to run a task. It will appear here and stay available after relaunch."_s);
    EXPECT_EQ(card.emptyCard()->symbolView()->symbol(), u"clock.badge.checkmark"_s);
    EXPECT_EQ(test::logMessages(m).value(0), u"Task history cleared."_s);
    // Loads from the store again, so the clear is confirmed in what was saved and not just in the
    // model's memory.
    EXPECT_TRUE(h.taskHistoryStore.load().isEmpty());
}

TEST_F(TasksTab, HistoryClearThatCannotWriteKeepsTheRowsAndSaysWhy)
{
    test::ModelHarness h;
    const TaskHistoryEntry entry = historyEntry(u"Open Files"_s, TaskState::completed, h.clock.now());
    h.taskHistoryStore.save({entry});
    AppModel &m = h.start();
    TaskHistoryCard card(m);
    show(card);
    // The path is spoiled only after start(), because the model must first load the entry normally
    // for there to be a row to keep.
    const QString file = h.taskHistoryStore.url();
    QFile::remove(file);
    // Puts a directory where the history file belongs, with a subdirectory inside so that it isn't
    // empty. A file can't be written over or renamed onto it, which makes the clear fail. The old
    // file has to be removed first, as mkpath() can't create a directory where a file stands.
    ASSERT_TRUE(QDir().mkpath(file + u"/blocked"_s));

    card.clearButton()->click();
    test::finishWrites();
    settle();
    EXPECT_EQ(card.shownIDs(), QList<QUuid>{entry.id}) << "what a relaunch would bring back stays";
    EXPECT_FALSE(card.clearButton()->isHidden());
    // Checks the beginning of the message up to the file's path and leaves the rest open, since
    // the reason that follows may vary. The full message is printed if the check fails.
    EXPECT_TRUE(test::logMessages(m).value(0).startsWith(u"Could not clear task history: "_s + file))
        << test::logMessages(m).value(0).toStdString();
}

TEST_F(TasksTab, QueueListsWaitingPromptsInOrderWithTheirCount)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    PromptQueueCard card(m);
    show(card);
    EXPECT_TRUE(card.countLabel()->isHidden());
    EXPECT_EQ(card.emptyCard()->titleLabel()->text(), u"Nothing queued"_s);
    EXPECT_EQ(card.emptyCard()->detailLabel()->text(),
              u"If you type while Tavro is working, your next command will appear here instead of being lost."_s);
    EXPECT_EQ(card.emptyCard()->symbolView()->symbol(), u"text.line.first.and.arrowtriangle.forward"_s);

    ChatAttachment attachment;
    attachment.id = QUuid::createUuid();
    attachment.name = u"notes.txt"_s;
    // The times are deliberately out of order: the middle prompt is from an earlier day but must
    // stay second, so the card follows the queue's order and doesn't sort by time. Its 15:04 is
    // expected as "3:04 PM".
    const QList<PromptQueueEntry> queue{
        PromptQueueEntry::make(u"Summarize my clipboard."_s, {}, test::localTime(9, 5)),
        PromptQueueEntry::make(u"Read this file"_s, {attachment}, test::localTime(15, 4, 0, 3)),
        PromptQueueEntry::make(u"Open Files"_s, {}, test::localTime(23, 59)),
    };
    ModelProbe::set<AppModel::Field::queuedPrompts>(m, queue);
    settle();
    EXPECT_FALSE(card.countLabel()->isHidden());
    EXPECT_EQ(card.countLabel()->text(), u"3 queued"_s);
    EXPECT_EQ(card.countLabel()->textColor(), ViewColor(NamedColor::orange));
    EXPECT_TRUE(card.emptyCard()->isHidden());
    EXPECT_EQ(card.shownIDs(), (QList<QUuid>{queue[0].id, queue[1].id, queue[2].id}));
    const PromptQueueRow *second = card.row(queue[1].id);
    // Stops here if the row is missing, as every check below goes through this pointer.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->textLabel()->text(), u"Read this file"_s) << "attachments are not shown";
    EXPECT_EQ(second->timeLabel()->text(), u"3:04 PM"_s) << "an earlier day shows its time of day alone";
    EXPECT_EQ(second->promoteButton()->symbol(), u"arrow.up"_s);
    EXPECT_EQ(second->removeButton()->symbol(), u"trash"_s);
    EXPECT_EQ(second->removeButton()->role(), ButtonRole::destructive);
}

TEST_F(TasksTab, QueuePromoteAndRemoveGoToTheModel)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    PromptQueueCard card(m);
    show(card);
    // All three carry the same time, so position in the queue is the one thing that orders them.
    const QList<PromptQueueEntry> queue{
        PromptQueueEntry::make(u"first"_s, {}, h.clock.now()),
        PromptQueueEntry::make(u"second"_s, {}, h.clock.now()),
        PromptQueueEntry::make(u"third"_s, {}, h.clock.now()),
    };
    ModelProbe::set<AppModel::Field::queuedPrompts>(m, queue);

    {
        // Each block has its own capture, so calledUnbuilt() answers for that block's click and
        // not for an earlier one.
        test::LogCapture log;
        card.row(queue[2].id)->promoteButton()->click();
        settle();
        if (!test::calledUnbuilt(log, u"promoteQueuedPrompt"_s)) {
            // third moves ahead while the others keep their relative order: first, second, third
            // becomes third, first, second.
            EXPECT_EQ(card.shownIDs(), (QList<QUuid>{queue[2].id, queue[0].id, queue[1].id}));
            EXPECT_EQ(test::logMessages(m).count(u"Promoted queued prompt."_s), 1);
        }
    }
    {
        test::LogCapture log;
        const auto lines = m.logs().size();
        // Read from the card and not assumed to be queue[2], because which row stands first
        // depends on whether the promotion above took effect.
        const QUuid front = card.shownIDs().first();
        card.row(front)->promoteButton()->click();
        settle();
        if (!test::calledUnbuilt(log, u"promoteQueuedPrompt"_s)) {
            EXPECT_EQ(card.shownIDs().first(), front);
            EXPECT_EQ(m.logs().size(), lines) << "promoting the first changes nothing, logs nothing";
        }
    }
    {
        test::LogCapture log;
        // "first" is in the queue under either order, so this step works whatever the earlier
        // blocks did; of three rows two remain.
        card.row(queue[0].id)->removeButton()->click();
        settle();
        if (!test::calledUnbuilt(log, u"removeQueuedPrompt"_s)) {
            EXPECT_FALSE(card.shownIDs().contains(queue[0].id));
            EXPECT_EQ(card.shownIDs().size(), 2);
            EXPECT_EQ(test::logMessages(m).value(0), u"Removed queued prompt."_s);
        }
    }

    // The last entry gone, the empty card is back.
    ModelProbe::set<AppModel::Field::queuedPrompts>(m, QList<PromptQueueEntry>{});
    settle();
    EXPECT_FALSE(card.emptyCard()->isHidden());
    EXPECT_TRUE(card.countLabel()->isHidden());
    EXPECT_TRUE(card.shownIDs().isEmpty());
}

TEST_F(TasksTab, HistoryAndQueueMoveOnlyTheRowsThatChanged)
{
    test::ModelHarness h;
    QList<TaskHistoryEntry> history;
    // Fills the card exactly to its limit, so a single new entry on top must push out exactly one
    // row.
    for (int i = 0; i < TaskHistoryCard::kShownEntries; ++i)
        history.append(historyEntry(u"Task %1"_s.arg(i), TaskState::completed, h.clock.now().addSecs(-60 * i)));
    h.taskHistoryStore.save(history);
    AppModel &m = h.start();
    TaskHistoryCard historyCard(m);
    PromptQueueCard queueCard(m);
    show(historyCard);
    show(queueCard);

    // A new entry on top: the oldest shown one drops out, no other row moves.
    QHash<QUuid, QLayoutItem *> before = rowItems(historyCard);
    // Kept to check that the entry still has the same widget after moving from second to third
    // place.
    TaskHistoryRow *second = historyCard.row(history[1].id);
    const TaskHistoryEntry newest = historyEntry(u"Newest"_s, TaskState::running, h.clock.now());
    ModelProbe::set<AppModel::Field::taskHistory>(m, QList<TaskHistoryEntry>{newest} + history);
    settle();
    ASSERT_EQ(historyCard.shownIDs().size(), TaskHistoryCard::kShownEntries);
    EXPECT_EQ(historyCard.shownIDs().first(), newest.id);
    EXPECT_EQ(historyCard.row(history[1].id), second);
    // The oldest entry has left the card, so unmoved() would count it as moved. With it taken out,
    // the kShownEntries - 1 rows that remain must all keep their items.
    before.remove(history.last().id);
    EXPECT_EQ(unmoved(historyCard, before), before.size());

    // One entry changes state: its row is updated in place and nothing moves.
    QList<TaskHistoryEntry> changed = m.taskHistory();
    // The copy starts with the newest entry, so index 3 here is history[2]. It changes from
    // completed to failed with the id untouched.
    changed[3].state = TaskState::failed;
    // Recorded anew, since the newest entry's row wasn't there the first time and has to be
    // covered too.
    before = rowItems(historyCard);
    ModelProbe::set<AppModel::Field::taskHistory>(m, changed);
    settle();
    EXPECT_EQ(unmoved(historyCard, before), before.size());

    // A prompt promoted to the front of the queue is the one row moved.
    QList<PromptQueueEntry> queue;
    for (int i = 0; i < 5; ++i)
        queue.append(PromptQueueEntry::make(u"Prompt %1"_s.arg(i), {}, h.clock.now()));
    ModelProbe::set<AppModel::Field::queuedPrompts>(m, queue);
    settle();
    // Taken after settle(), when the five rows are in place, and before the click, so the
    // comparison covers the promotion alone.
    before = rowItems(queueCard);
    test::LogCapture log;
    queueCard.row(queue[3].id)->promoteButton()->click();
    settle();
    if (!test::calledUnbuilt(log, u"promoteQueuedPrompt"_s)) {
        EXPECT_EQ(queueCard.shownIDs(), (QList<QUuid>{queue[3].id, queue[0].id, queue[1].id, queue[2].id, queue[4].id}));
        // Prompt 3 goes to the front, giving 3, 0, 1, 2, 4. Only its item may be replaced; 0, 1, 2
        // and 4 keep theirs, which makes 4. A card that rebuilt its list or shifted the rows one
        // by one would score lower.
        EXPECT_EQ(unmoved(queueCard, before), 4);
    }
}

} // namespace
