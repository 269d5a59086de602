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

#include "support/Files.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QLabel>
#include <QRegularExpression>

#include "views/TabsTestSupport.h"

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = ReadinessItem::State;
using test::ModelProbe;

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
    ModelProbe::set<AppModel::Field::logs>(m, QList<LocalLogEntry>{});
    LogsTabView tab(m);
    show(tab);

    EXPECT_EQ(tab.countLabel()->text(), u"0 local entries"_s);
    EXPECT_FALSE(tab.emptyCard()->isHidden());
    EXPECT_TRUE(tab.listCard()->isHidden());
    EXPECT_EQ(tab.emptyCard()->titleLabel()->text(), u"No logs yet"_s);
    EXPECT_EQ(tab.emptyCard()->detailLabel()->text(),
              u"Use Tavro once and this tab will show the local action trail."_s);
    EXPECT_EQ(tab.emptyCard()->symbolView()->symbol(), u"list.clipboard"_s);
    EXPECT_TRUE(tab.auditView()->isHidden());
    EXPECT_FALSE(tab.noPlanLabel()->isHidden());
    EXPECT_EQ(tab.noPlanLabel()->text(), u"No interpreted plan yet."_s);
    EXPECT_EQ(tab.clearButton()->text(), u"Clear Logs"_s);
    EXPECT_EQ(tab.clearButton()->symbol(), u"trash"_s);
    EXPECT_EQ(tab.clearButton()->role(), ButtonRole::destructive);
}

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
    for (int i = 0; i < LogsTabView::kShownEntries; ++i)
        newest.append(log[i].id);
    EXPECT_EQ(tab.shownIDs(), newest);

    // A new line comes in at the top; the rows already there are kept.
    LogsEntryRow *second = tab.row(log[0].id);
    m.appendLog(u"User: open Files"_s);
    settle();
    EXPECT_EQ(tab.countLabel()->text(), u"200 local entries"_s) << "the model keeps 200";
    EXPECT_EQ(tab.shownIDs().first(), m.logs().first().id);
    EXPECT_EQ(tab.shownIDs().size(), LogsTabView::kShownEntries);
    EXPECT_EQ(tab.row(log[0].id), second);

    ModelProbe::set<AppModel::Field::logs>(m, lines(1, QDateTime::currentDateTime()));
    EXPECT_EQ(tab.countLabel()->text(), u"1 local entries"_s) << "no singular form";
}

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
    ASSERT_EQ(test::logMessages(m), QStringList{u"Logs cleared."_s});
    EXPECT_EQ(tab.countLabel()->text(), u"1 local entries"_s);
    EXPECT_EQ(tab.shownIDs(), QList<QUuid>{m.logs()[0].id});
    EXPECT_EQ(tab.row(m.logs()[0].id)->messageLabel()->text(), u"Logs cleared."_s);
    EXPECT_EQ(h.logStore.load(), m.logs()) << "the file holds the same one line";
    EXPECT_EQ(m.taskHistory(), QList<TaskHistoryEntry>{entry});
    EXPECT_FALSE(tab.auditView()->isHidden());
}

TEST_F(LogsTab, LogRowShowsTheTimeWithSecondsAndASelectableMessage)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const QString longMessage = u"User: "_s + u"please open the quarterly report and read it back to me "_s.repeated(6);
    const QList<LocalLogEntry> log{
        LocalLogEntry::make(u"<b>Planned</b> open Files"_s, test::localTime(15, 4, 5)),
        LocalLogEntry::make(longMessage, test::localTime(0, 0, 9)),
    };
    ModelProbe::set<AppModel::Field::logs>(m, log);
    LogsTabView tab(m);
    show(tab, 700);

    const LogsEntryRow *first = tab.row(log[0].id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->timeLabel()->text(), u"3:04:05 PM"_s);
    EXPECT_EQ(first->timeLabel()->width(), LogsEntryRow::kTimeWidth);
    EXPECT_EQ(first->messageLabel()->text(), u"<b>Planned</b> open Files"_s);
    EXPECT_EQ(first->messageLabel()->textFormat(), Qt::PlainText) << "a log line is never read as markup";
    EXPECT_TRUE(first->messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    const LogsEntryRow *second = tab.row(log[1].id);
    EXPECT_EQ(second->timeLabel()->text(), u"12:00:09 AM"_s);
    EXPECT_GT(second->messageLabel()->height(), 2 * first->messageLabel()->height()) << "a long line wraps";
    EXPECT_LE(second->messageLabel()->geometry().right(), second->width());
}

TEST_F(LogsTab, PlanAuditLinesAndTheirStates)
{
    AgentTask task = AgentTask::make(u"post the launch note"_s, u"Draft and post the note."_s, {},
                                     action::OpenApp{u"Mail"_s});
    task.category = AgentTask::Category::sensitiveAction;
    task.fallback = u"I will leave a draft for you."_s;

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
        PlanAuditView audit;
        audit.setTask(task);
        const QList<HealthRow *> rows = audit.rows();
        ASSERT_EQ(rows.size(), 7);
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
