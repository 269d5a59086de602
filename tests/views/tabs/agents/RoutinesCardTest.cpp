#include "AgentsTabFixture.h"

#include "views/tabs/agents/AgentsRoutinesCard.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

AgentRoutine routine(const QString &title, bool enabled, AgentRoutine::Schedule schedule, const QDateTime &now)
{
    AgentRoutine r = AgentRoutine::make(title, u"Summarize "_s + title, schedule, now);
    r.isEnabled = enabled;
    r.pinnedProviderName = u"OpenAI"_s;
    r.pinnedModelName = u"gpt-test"_s;
    r.toolset = u"Core"_s;
    return r;
}

class RoutinesCardTest : public AgentsTabTest {
protected:
    AgentsRoutinesCard &card() { return *view->routinesCard(); }
    AgentsRoutineRow *rowAt(int index) { return card().row(card().rowKeys().value(index)); }
};

TEST_F(RoutinesCardTest, OneRowPerRoutineInListOrderNumberedFromOne)
{
    start();
    const QDateTime now = harness.clock.now();
    AgentRoutine daily = routine(u"Morning brief"_s, true, AgentRoutine::Schedule::dailyMorning, now);
    daily.nextRunAt = now.addSecs(3600);
    const AgentRoutine off = routine(u"Weekly review"_s, false, AgentRoutine::Schedule::fridayMorning, now);
    // Equal titles are still two rows, told apart by identity.
    const AgentRoutine twin = routine(u"Weekly review"_s, true, AgentRoutine::Schedule::manual, now);
    set<AppModel::Field::routines>(QList<AgentRoutine>{daily, off, twin});
    showTab();

    ASSERT_EQ(card().rowKeys(), (QList<QUuid>{daily.id, off.id, twin.id}));
    const struct {
        QString badge, schedule, symbol, help;
        bool green;
    } expected[] = {
        {u"1"_s, u"Daily morning \u2022 "_s + daily.statusText(), u"bell.fill"_s, u"Turn off routine"_s, true},
        {u"2"_s, u"Friday morning \u2022 Off"_s, u"bell"_s, u"Enable routine"_s, false},
        {u"3"_s, u"Manual \u2022 Manual"_s, u"bell.fill"_s, u"Turn off routine"_s, true},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        AgentsRoutineRow *row = rowAt(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->badge()->text(), expected[i].badge);
        EXPECT_EQ(row->scheduleLabel()->text(), expected[i].schedule);
        EXPECT_EQ(row->scheduleLabel()->textColor(),
                  expected[i].green ? ViewColor(NamedColor::green) : ViewColor(ColorRole::secondary));
        EXPECT_EQ(row->switchButton()->symbol(), expected[i].symbol);
        EXPECT_EQ(row->switchButton()->toolTip(), expected[i].help);
        EXPECT_EQ(row->runButton()->symbol(), u"play.fill"_s);
        EXPECT_EQ(row->runButton()->toolTip(), u"Run routine"_s);
        EXPECT_EQ(row->pinsLabel()->text(), u"OpenAI \u2022 gpt-test \u2022 Core"_s);
    }
    EXPECT_TRUE(daily.statusText().startsWith(u"Next "_s));
    EXPECT_EQ(rowAt(0)->titleLabel()->text(), u"Morning brief"_s);
    EXPECT_EQ(rowAt(0)->promptLabel()->text(), u"Summarize Morning brief"_s);
}

TEST_F(RoutinesCardTest, AnEmptyListShowsTheStatusRowAlone)
{
    start();
    set<AppModel::Field::routines>(QList<AgentRoutine>{});
    showTab();
    EXPECT_TRUE(card().rowKeys().isEmpty());
    EXPECT_EQ(card().findChildren<AgentsRoutineRow *>().size(), 0);
    EXPECT_TRUE(card().statusLabel()->isVisible());
    EXPECT_EQ(card().statusLabel()->text(), u"Routines are local and require confirmation before running."_s);
    EXPECT_EQ(card().showButton()->text(), u"Show"_s);
    EXPECT_EQ(card().showButton()->symbol(), u"list.bullet"_s);
}

// A switched-off routine redraws in place: the other symbol, tooltip, colour and "Off",
// and the status line the model wrote.
TEST_F(RoutinesCardTest, ARowFollowsItsRoutineWhenTheModelChangesIt)
{
    start();
    const QDateTime now = harness.clock.now();
    AgentRoutine r = routine(u"Inbox sweep"_s, true, AgentRoutine::Schedule::dailyEvening, now);
    r.nextRunAt = now.addSecs(7200);
    set<AppModel::Field::routines>(QList<AgentRoutine>{r});
    showTab();
    AgentsRoutineRow *row = rowAt(0);

    r.isEnabled = false;
    set<AppModel::Field::routines>(QList<AgentRoutine>{r});
    set<AppModel::Field::routineStatus>(u"Inbox sweep is off."_s);
    EXPECT_EQ(rowAt(0), row);
    EXPECT_EQ(row->switchButton()->symbol(), u"bell"_s);
    EXPECT_EQ(row->switchButton()->toolTip(), u"Enable routine"_s);
    EXPECT_EQ(row->scheduleLabel()->text(), u"Daily evening \u2022 Off"_s);
    EXPECT_EQ(row->scheduleLabel()->textColor(), ViewColor(ColorRole::secondary));
    EXPECT_EQ(card().statusLabel()->text(), u"Inbox sweep is off."_s);
}

// A new routine comes first; the rows already there stay and take their new numbers.
TEST_F(RoutinesCardTest, NumbersFollowPositionsWhenARoutineIsInserted)
{
    start();
    const QDateTime now = harness.clock.now();
    const AgentRoutine a = routine(u"A"_s, false, AgentRoutine::Schedule::manual, now);
    const AgentRoutine b = routine(u"B"_s, false, AgentRoutine::Schedule::manual, now);
    set<AppModel::Field::routines>(QList<AgentRoutine>{a, b});
    showTab();
    AgentsRoutineRow *rowA = card().row(a.id);

    const AgentRoutine created = routine(u"New"_s, false, AgentRoutine::Schedule::manual, now);
    set<AppModel::Field::routines>(QList<AgentRoutine>{created, a, b});
    EXPECT_EQ(card().row(a.id), rowA);
    EXPECT_EQ(card().row(created.id)->badge()->text(), u"1"_s);
    EXPECT_EQ(rowA->badge()->text(), u"2"_s);
    EXPECT_EQ(card().row(b.id)->badge()->text(), u"3"_s);
    EXPECT_LT(card().row(created.id)->y(), rowA->y());
}

// Run runs the routine even while it is off; once built, the chat records the run.
TEST_F(RoutinesCardTest, RunSwitchAndShowCallTheModel)
{
    start();
    const QDateTime now = harness.clock.now();
    const AgentRoutine off = routine(u"Standup notes"_s, false, AgentRoutine::Schedule::manual, now);
    set<AppModel::Field::routines>(QList<AgentRoutine>{off});
    showTab();

    click(rowAt(0)->runButton());
    const bool ran = placeholderCalled("runRoutine") ||
                     std::ranges::any_of(model->messages(), [](const ChatMessage &m) {
                         return m.role == ChatMessage::Role::user && m.content == u"Run routine: Standup notes"_s;
                     });
    EXPECT_TRUE(ran);

    click(rowAt(0)->switchButton());
    if (!placeholderCalled("toggleRoutine")) {
        ASSERT_EQ(model->routines().size(), 1);
        EXPECT_TRUE(model->routines().first().isEnabled);
        EXPECT_EQ(rowAt(0)->switchButton()->symbol(), u"bell.fill"_s);
        EXPECT_EQ(card().statusLabel()->text(), u"Standup notes is enabled. Tavro will ask before running it."_s);
    }

    click(card().showButton());
    EXPECT_TRUE(requestSubmitted(u"List routines."_s));
}

} // namespace
} // namespace tavro::test
