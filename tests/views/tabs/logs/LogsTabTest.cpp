/*
 * Drives the Logs screen and its plan audit through real widgets and checks what they show. Most
 * tests start a ModelHarness, plant state in the AppModel with ModelProbe, build a LogsTabView on
 * that model, show it, and read the widgets back through the tab's accessors. Later changes come
 * in through appendLog, the Clear button or another ModelProbe::set, and where layout matters the
 * test calls settle() or paintPending() before it looks. Rows are looked up by entry id, which
 * lets a test tell a row that was kept from one built anew. The audit test needs no model and
 * hands a task straight to a PlanAuditView.
 */
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyStateCard.h"
#include "views/components/Formatters.h"
#include "views/components/HealthRow.h"
#include "views/tabs/logs/LogsEntryRow.h"
#include "views/tabs/logs/LogsTabView.h"
#include "views/tabs/logs/PlanAuditView.h"
#include "views/components/SettingsCard.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"
#include "views/components/TextStyle.h"

#include "support/Files.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <cmath>

#include "views/OnScreen.h"
#include "views/TabsTestSupport.h"

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = ReadinessItem::State;
using test::ModelProbe;

// Adds nothing to TabTest; it gives these tests their suite name.
class LogsTab : public test::TabTest {};

QList<LocalLogEntry> lines(int count, const QDateTime &newest)
{
    QList<LocalLogEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(LocalLogEntry::make(u"Line %1"_s.arg(count - i), newest.addSecs(-i)));
    return entries;
}

TEST_F(LogsTab, EmptyLogShowsTheCountZeroTheEmptyCardAndNoPlanYet)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    // The log is emptied by hand so that the count does not depend on whether starting the model
    // logged a line.
    ModelProbe::set<AppModel::Field::logs>(m, QList<LocalLogEntry>{});
    LogsTabView tab(m);
    show(tab);

    EXPECT_EQ(tab.countLabel()->text(), u"0 local entries"_s);
    // The empty card and the list card trade places. isHidden() reads the widget's own flag, so
    // the answer does not depend on whether that part of the screen is scrolled into view.
    EXPECT_FALSE(tab.emptyCard()->isHidden());
    EXPECT_TRUE(tab.listCard()->isHidden());
    EXPECT_EQ(tab.emptyCard()->titleLabel()->text(), u"No logs yet"_s);
    EXPECT_EQ(tab.emptyCard()->detailLabel()->text(),
              u"Use Tavro once and this tab will show the local action trail."_s);
    EXPECT_EQ(tab.emptyCard()->symbolView()->symbol(), u"list.clipboard"_s);
    // The plan half of the screen is decided apart from the log: with no latest plan, the label
    // stands in for the audit.
    EXPECT_TRUE(tab.auditView()->isHidden());
    EXPECT_FALSE(tab.noPlanLabel()->isHidden());
    EXPECT_EQ(tab.noPlanLabel()->text(), u"No interpreted plan yet."_s);
    EXPECT_EQ(tab.clearButton()->text(), u"Clear Logs"_s);
    EXPECT_EQ(tab.clearButton()->symbol(), u"trash"_s);
    EXPECT_EQ(tab.clearButton()->role(), ButtonRole::destructive);
}

// The header counts the whole log while the list stops at kShownEntries. The second half checks
// that one new line changes the list by one insertion and one removal instead of a rebuild.
TEST_F(LogsTab, CountsEveryEntryAndShowsTheNewest160)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const QList<LocalLogEntry> log = lines(200, QDateTime::currentDateTime());
    ModelProbe::set<AppModel::Field::logs>(m, log);
    LogsTabView tab(m);
    show(tab);

    EXPECT_EQ(tab.countLabel()->text(), u"200 local entries"_s);
    QList<QUuid> newest;
    // The log is newest first, so the rows expected on screen are simply its first kShownEntries
    // entries, in the same order.
    for (int i = 0; i < LogsTabView::kShownEntries; ++i)
        newest.append(log[i].id);
    EXPECT_EQ(tab.shownIDs(), newest);

    // A new line comes in at the top: it is the one row put into the list, the oldest shown
    // one the one taken out; every other row keeps its widget and its item in the layout.
    QLayout *list = tab.listBody()->layout();
    QHash<QUuid, LogsEntryRow *> widgets;
    // Both the widgets and their layout items are noted before the append. A widget that is taken
    // out of a layout and added again keeps its address but gets a new QLayoutItem, so comparing
    // widgets alone would miss such a move.
    QHash<QUuid, QLayoutItem *> items;
    for (const QUuid &id : tab.shownIDs()) {
        widgets.insert(id, tab.row(id));
        items.insert(id, list->itemAt(list->indexOf(tab.row(id))));
    }
    // The log already holds 200 entries, so this append pushes the oldest out of the model. The
    // count text therefore stays the same while the first shown id changes.
    m.appendLog(u"User: open Files"_s);
    settle();
    EXPECT_EQ(tab.countLabel()->text(), u"200 local entries"_s) << "the model keeps 200";
    // An ASSERT, because first() on the next line must not run on an empty list.
    ASSERT_EQ(tab.shownIDs().size(), LogsTabView::kShownEntries);
    EXPECT_EQ(tab.shownIDs().first(), m.logs().first().id);
    EXPECT_EQ(tab.row(m.logs().first().id)->message(), u"User: open Files"_s);
    EXPECT_EQ(list->indexOf(tab.row(m.logs().first().id)), 0);
    EXPECT_EQ(list->count(), LogsTabView::kShownEntries);
    // `log` is the copy made before the append, so this index names the entry that used to be the
    // last one shown.
    EXPECT_EQ(tab.row(log[LogsTabView::kShownEntries - 1].id), nullptr) << "the oldest shown line drops out";
    // The new line took index 0, so the row once at i is expected at i + 1. The loop stops one
    // short of the old list because its last row is gone. Moves are added up so that a rebuilt
    // list gives one failure with a count, not one for each row.
    int moved = 0;
    for (int i = 0; i < LogsTabView::kShownEntries - 1; ++i) {
        LogsEntryRow *row = tab.row(log[i].id);
        ASSERT_EQ(row, widgets[log[i].id]);
        EXPECT_EQ(list->indexOf(row), i + 1);
        moved += list->itemAt(i + 1) != items[log[i].id] ? 1 : 0;
    }
    EXPECT_EQ(moved, 0) << "no other row is taken out of the list and put back";

    // The whole log is replaced by a single entry. The label is read without settle(), so its text
    // has to be right as soon as the change has been made.
    ModelProbe::set<AppModel::Field::logs>(m, lines(1, QDateTime::currentDateTime()));
    EXPECT_EQ(tab.countLabel()->text(), u"1 local entries"_s) << "no singular form";
}

// New lines slide the shown ones down as they are on the screen: what the screen shows of
// the list after each is what painting it afresh gives, in the light palette and a dark one,
// at the top of the list and scrolled part of the way down it.
TEST_F(LogsTab, NewLinesLeaveTheListOnTheScreenAsPaintedAfresh)
{
    // Two palettes times two scroll positions make four runs. Each has its own harness and tab, so
    // neither rows nor scroll position carry over from one to the next.
    for (const QPalette &palette : {QGuiApplication::palette(), test::darkPalette()}) {
        for (const int scrolled : {0, 300}) {
            SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString() + " scrolled " + std::to_string(scrolled));
            test::ModelHarness h;
            AppModel &m = h.start();
            ModelProbe::set<AppModel::Field::logs>(m, lines(200, QDateTime::currentDateTime()));
            LogsTabView tab(m);
            tab.setPalette(palette);
            tab.setFocusPolicy(Qt::StrongFocus);
            show(tab);
            // The focus goes to the tab itself, so none of its child widgets holds it while the
            // pictures are compared.
            tab.setFocus();
            // A scroll bar clamps its value to its range, so this has to come after show(), when
            // the list has been laid out and there is something to scroll. The paintPending() that
            // follows gets the scroll itself drawn before the first new line arrives.
            tab.frame()->verticalScrollBar()->setValue(scrolled);
            test::paintPending();
            // A short line, a wrapping one and a short one again: the rows below have to slide by
            // different distances.
            for (const QString &line : {u"User: open Files"_s,
                                        u"Assistant: a long answer that wraps over more than one line of the log, "
                                        "so that the row that comes in is taller than the others around it"_s,
                                        u"Step: done"_s}) {
                m.appendLog(line);
                test::paintPending();
                QWidget *viewport = tab.frame()->viewport();
                // An empty string means that the two pictures match. The ASSERT ends the test at
                // the first line that differs, since later pictures would start from a screen that
                // is already wrong.
                ASSERT_EQ(test::pictureDifference(test::onScreen(*viewport), test::paintedAfresh(*viewport, viewport->rect())),
                          "")
                    << "after " << line.toStdString();
            }
        }
    }
}

// A plan and a history entry are planted next to the log so that clearing has something it must
// leave alone.
TEST_F(LogsTab, ClearLogsLeavesOneLineAndTouchesNothingElse)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    ModelProbe::set<AppModel::Field::logs>(m, lines(12, QDateTime::currentDateTime()));
    AgentTask task = AgentTask::make(u"open files"_s, u"Open Files"_s, {}, action::OpenApp{u"Files"_s});
    ModelProbe::set<AppModel::Field::latestPlan>(m, task);
    TaskHistoryEntry entry = TaskHistoryEntry::planned(task, h.clock.now());
    ModelProbe::set<AppModel::Field::taskHistory>(m, QList<TaskHistoryEntry>{entry});
    LogsTabView tab(m);
    show(tab);

    tab.clearButton()->click();
    test::finishWrites(); // the list clears once its file has
    settle();
    // Clearing writes a line of its own, so the log ends with one entry and not with none. The
    // ASSERT also guards the logs()[0] reads below.
    ASSERT_EQ(test::logMessages(m), QStringList{u"Logs cleared."_s});
    EXPECT_EQ(tab.countLabel()->text(), u"1 local entries"_s);
    EXPECT_EQ(tab.shownIDs(), QList<QUuid>{m.logs()[0].id});
    EXPECT_EQ(tab.row(m.logs()[0].id)->message(), u"Logs cleared."_s);
    EXPECT_EQ(h.logStore.load(), m.logs()) << "the file holds the same one line";
    EXPECT_EQ(m.taskHistory(), QList<TaskHistoryEntry>{entry});
    // The audit is still there because the latest plan outlives the log.
    EXPECT_FALSE(tab.auditView()->isHidden());
}

TEST_F(LogsTab, LogRowShowsTheTimeWithSecondsAndASelectableMessage)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    // The repeated phrase ends in a space, which the wrapped lines do not keep; this is why the
    // comparison below trims the message first.
    const QString longMessage = u"User: "_s + u"please open the quarterly report and read it back to me "_s.repeated(6);
    // The times cover both halves of the 12-hour clock: 15:04:05 reads 3:04:05 PM, and nine
    // seconds past midnight reads 12:00:09 AM, with hour 0 shown as 12.
    const QList<LocalLogEntry> log{
        LocalLogEntry::make(u"<b>Planned</b> open Files"_s, test::localTime(15, 4, 5)),
        LocalLogEntry::make(longMessage, test::localTime(0, 0, 9)),
    };
    ModelProbe::set<AppModel::Field::logs>(m, log);
    LogsTabView tab(m);
    show(tab, 700);

    const LogsEntryRow *first = tab.row(log[0].id);
    ASSERT_TRUE(first);
    // Line widths are measured in the caption font, so the row has to wrap its text in that same
    // font for the width check below to hold.
    const QFontMetricsF metrics(textFont(TextStyle::caption));
    EXPECT_EQ(first->timeText(), u"3:04:05 PM"_s);
    EXPECT_EQ(first->timeRect().left(), 0);
    EXPECT_EQ(first->timeRect().width(), LogsEntryRow::kTimeWidth);
    EXPECT_EQ(first->messageRect().left(), LogsEntryRow::kTimeWidth + 10) << "the message stands 10 beside the time";
    EXPECT_EQ(first->message(), u"<b>Planned</b> open Files"_s);
    EXPECT_EQ(first->messageLines(), QStringList{u"<b>Planned</b> open Files"_s}) << "a log line is never read as markup";
    const LogsEntryRow *second = tab.row(log[1].id);
    EXPECT_EQ(second->timeText(), u"12:00:09 AM"_s);
    EXPECT_GT(second->messageLines().size(), 2) << "a long line wraps";
    EXPECT_EQ(second->messageLines().join(u' '), longMessage.trimmed()) << "at its spaces, nothing lost";
    for (const QString &line : second->messageLines())
        EXPECT_LE(metrics.horizontalAdvance(line), second->messageRect().width()) << line.toStdString();
    EXPECT_GT(second->messageRect().height(), 2 * first->messageRect().height());
    // QRect::right() is left + width - 1, so a rectangle that reaches the row's edge ends at
    // width() - 1.
    EXPECT_EQ(second->messageRect().right(), second->width() - 1) << "the message takes the rest of the width";
    for (const LogsEntryRow *row : {first, second}) {
        // The divider follows each row, 8 below its text, across the whole width.
        EXPECT_EQ(row->dividerRect(), QRect(0, row->height() - 1, row->width(), 1));
        // bottom() is the last pixel row inside a rectangle, hence the + 1 before the gap of 8. If
        // the taller of the two texts ended at 19, the divider would stand at 28 and the row would
        // be 29 high.
        EXPECT_EQ(row->dividerRect().top(), std::max(row->timeRect().bottom(), row->messageRect().bottom()) + 1 + 8);
    }
}

// Row height follows the message: when a kept row gets another text, when a new tab is built on
// the same log, and when the tab is narrower.
TEST_F(LogsTab, ARowIsAsTallAsItsMessageOnEveryScreen)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const QString longMessage = u"Executed: "_s + u"moved the weekly notes into the shared project folder "_s.repeated(5);
    const QString shortMessage = u"User: open Files"_s;
    QList<LocalLogEntry> log{
        LocalLogEntry::make(longMessage, test::localTime(9, 30, 0)),
        LocalLogEntry::make(shortMessage, test::localTime(9, 29, 0)),
    };
    ModelProbe::set<AppModel::Field::logs>(m, log);
    LogsTabView first(m);
    show(first, 700);
    LogsEntryRow *wasLong = first.row(log[0].id);
    LogsEntryRow *wasShort = first.row(log[1].id);
    const int tall = wasLong->height();
    const int low = wasShort->height();
    ASSERT_GT(wasLong->messageLines().size(), 2);
    ASSERT_EQ(wasShort->messageLines().size(), 1);
    EXPECT_GT(tall, low);

    // The two messages trade places: the rows are kept and each takes its new height.
    std::swap(log[0].message, log[1].message);
    // Only the messages were swapped. The ids stay as they were, and by them the tab matches the
    // entries to the rows it already has.
    ModelProbe::set<AppModel::Field::logs>(m, log);
    settle();
    ASSERT_EQ(first.row(log[0].id), wasLong);
    EXPECT_EQ(wasLong->messageLines(), QStringList{shortMessage});
    EXPECT_EQ(wasLong->height(), low);
    EXPECT_EQ(wasShort->height(), tall);

    // A screen built anew, as each switch to the tab builds it, lays the rows out the same;
    // one of another width wraps them at its own width.
    LogsTabView again(m);
    show(again, 700);
    // Since the swap, log[0] is the short message and log[1] the long one.
    EXPECT_EQ(again.row(log[0].id)->height(), low);
    EXPECT_EQ(again.row(log[1].id)->height(), tall);
    EXPECT_EQ(again.row(log[1].id)->messageLines(), wasShort->messageLines());
    LogsTabView narrow(m);
    show(narrow, 520);
    EXPECT_GT(narrow.row(log[1].id)->messageLines().size(), wasShort->messageLines().size());
    EXPECT_GT(narrow.row(log[1].id)->height(), tall);
    // The short message still fits on one line at the smaller width, so its row stays as low as
    // before.
    EXPECT_EQ(narrow.row(log[0].id)->height(), low);
}

TEST_F(LogsTab, AMessageIsSelectedWithTheMouseAndCopied)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const QList<LocalLogEntry> log{
        LocalLogEntry::make(u"User: open Files"_s, test::localTime(9, 30, 0)),
        LocalLogEntry::make(u"Planned: open an app"_s, test::localTime(9, 29, 0)),
    };
    ModelProbe::set<AppModel::Field::logs>(m, log);
    LogsTabView tab(m);
    show(tab, 700);
    tab.activateWindow();
    LogsEntryRow *row = tab.row(log[0].id);
    ASSERT_TRUE(row);
    const QFontMetricsF metrics(textFont(TextStyle::caption));
    const QRect area = row->messageRect();
    // Gives the point just behind the text `before`: the message's left edge plus the width of
    // that text, rounded to a whole pixel. An empty string gives the left edge itself. The height
    // is the middle of the whole message, which hits the text only because this message is one
    // line long.
    auto at = [&](const QString &before) {
        return QPoint(area.left() + int(std::round(metrics.horizontalAdvance(before))), area.center().y());
    };

    // Press, move and release make a drag from the left edge to just behind the colon, which
    // covers the five characters of "User:".
    QTest::mousePress(row, Qt::LeftButton, {}, at({}));
    QTest::mouseMove(row, at(u"User:"_s));
    QTest::mouseRelease(row, Qt::LeftButton, {}, at(u"User:"_s));
    EXPECT_EQ(row->selectedText(), u"User:"_s);
    // QKeySequence::Copy and SelectAll stand for the platform's own shortcuts, so the test names
    // no keys.
    QTest::keySequence(row, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"User:"_s);

    // The point lies between "i" and "l", inside "Files", so the selection has to grow in both
    // directions to take the whole word.
    QTest::mouseDClick(row, Qt::LeftButton, {}, at(u"User: open Fi"_s));
    EXPECT_EQ(row->selectedText(), u"Files"_s) << "a double-click takes the word";
    QTest::keySequence(row, QKeySequence::SelectAll);
    EXPECT_EQ(row->selectedText(), u"User: open Files"_s);

    LogsEntryRow *other = tab.row(log[1].id);
    QTest::mouseClick(other, Qt::LeftButton, {}, other->messageRect().center());
    EXPECT_TRUE(row->selectedText().isEmpty()) << "a click on another line ends the selection";
}

TEST_F(LogsTab, PlanAuditLinesAndTheirStates)
{
    AgentTask task = AgentTask::make(u"post the launch note"_s, u"Draft and post the note."_s, {},
                                     action::OpenApp{u"Mail"_s});
    task.category = AgentTask::Category::sensitiveAction;
    task.fallback = u"I will leave a draft for you."_s;

    // Holds only what differs between the cases; command, interpretation, planned action and
    // fallback come from the task above and stay the same. In the last case the tools are an empty
    // list and the expected text is a null QString, which compares equal to an empty one.
    const struct {
        const char *name;
        bool confirmation;
        AgentTask::RiskLevel risk;
        QStringList tools;
        QString toolsText;
        QString confirmationText;
        State confirmationState;
        QString riskText;
        State riskState;
    } cases[] = {
        {"asks first, high risk", true, AgentTask::RiskLevel::high, {u"Mail"_s, u"Keyboard"_s}, u"Mail, Keyboard"_s,
         u"Required"_s, State::warning,
         u"High: Could send, publish, buy, delete, change accounts, or expose private data."_s, State::warning},
        {"medium risk", false, AgentTask::RiskLevel::medium, {u"Files"_s}, u"Files"_s, u"Not required"_s,
         State::ready, u"Medium: Touches apps, files, UI, typing, clicking, or saved local data."_s, State::ready},
        {"low risk, no tools", false, AgentTask::RiskLevel::low, {}, {}, u"Not required"_s, State::ready,
         u"Low: Safe response, draft, summary, or basic navigation."_s, State::ready},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        task.requiresConfirmation = c.confirmation;
        task.riskLevel = c.risk;
        task.requiredTools = c.tools;
        // A new view for each case, so that what it shows comes from this one setTask call.
        PlanAuditView audit;
        audit.setTask(task);
        const QList<HealthRow *> rows = audit.rows();
        // An ASSERT, because the loop below indexes seven rows.
        ASSERT_EQ(rows.size(), 7);
        // The rows in the order they stand on the card. Fallback is a warning in each case,
        // whatever the risk, while the states of Confirmation and Risk come from the case.
        const struct {
            QString title;
            QString detail;
            State state;
        } expected[] = {
            {u"Command"_s, u"post the launch note"_s, State::ready},
            {u"Interpretation"_s, u"Sensitive action"_s, State::ready},
            {u"Planned action"_s, u"Draft and post the note."_s, State::ready},
            {u"Tools"_s, c.toolsText, State::ready},
            {u"Confirmation"_s, c.confirmationText, c.confirmationState},
            {u"Risk"_s, c.riskText, c.riskState},
            {u"Fallback"_s, u"I will leave a draft for you."_s, State::warning},
        };
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(rows[i]->titleLabel()->text(), expected[i].title);
            EXPECT_EQ(rows[i]->detailLabel()->text(), expected[i].detail) << expected[i].title.toStdString();
            EXPECT_EQ(rows[i]->state(), expected[i].state) << expected[i].title.toStdString();
        }
    }
}

} // namespace
