#include "AgentsTabFixture.h"

#include "views/tabs/agents/AgentsSkillsCard.h"
#include "views/tabs/agents/AgentsSwarmCard.h"
#include "views/components/HistoryPill.h"
#include "views/components/IconLabel.h"
#include "views/components/SymbolView.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

SkillMatch match(const TavroSkill &skill, int score) { return SkillMatch{QUuid::createUuid(), skill, score}; }

TEST_F(AgentsTabTest, SkillTilesShowNameCategorySummaryAndTools)
{
    start();
    TavroSkill bare = model->tavroSkills().first();
    bare.id = u"bare-skill"_s;
    bare.name = u"Bare"_s;
    bare.category = TavroSkill::Category::macOS;
    bare.requiredTools = {};
    QList<TavroSkill> skills = model->tavroSkills();
    skills.append(bare);
    set<AppModel::Field::tavroSkills>(skills);
    AgentsSkillsCard &card = *showTab().skillsCard();

    ASSERT_EQ(card.tileCount(), skills.size());
    const TavroSkill &first = skills.first();
    EXPECT_EQ(card.tile(0)->nameLabel()->text(), first.name);
    EXPECT_EQ(card.tile(0)->categoryLabel()->text(), toText(first.category));
    EXPECT_EQ(card.tile(0)->summaryLabel()->text(), first.summary);
    EXPECT_EQ(card.tile(0)->toolsLabel()->text(), u"Tools: "_s + first.requiredTools.join(u", "_s));
    AgentsSkillTile *last = card.tile(card.tileCount() - 1);
    EXPECT_EQ(last->categoryLabel()->text(), u"Desktop"_s);
    EXPECT_EQ(last->toolsLabel()->text(), u"Tools: "_s);
    EXPECT_GE(last->height(), 96);
}

// The model lists matches best first; the card shows the first four, without scores, and
// hides the section again when a request matched nothing.
TEST_F(AgentsTabTest, MatchedSkillsShowAtMostFourGreenPills)
{
    start();
    AgentsSkillsCard &card = *showTab().skillsCard();
    EXPECT_FALSE(card.matchedSection()->isVisible());

    const QList<TavroSkill> &skills = model->tavroSkills();
    ASSERT_GE(skills.size(), 6);
    QList<SkillMatch> six;
    for (int i = 0; i < 6; ++i)
        six.append(match(skills[5 - i], 20 - i));
    set<AppModel::Field::skillMatches>(six);
    EXPECT_TRUE(card.matchedSection()->isVisible());
    const QList<HistoryPill *> pills = card.matchPills();
    ASSERT_EQ(pills.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pills[i]->text(), skills[5 - i].name);
        EXPECT_EQ(pills[i]->color(), ViewColor(NamedColor::green));
    }

    set<AppModel::Field::skillMatches>(QList<SkillMatch>{match(skills[2], 3)});
    ASSERT_EQ(card.matchPills().size(), 1);
    EXPECT_EQ(card.matchPills().first()->text(), skills[2].name);

    set<AppModel::Field::skillMatches>(QList<SkillMatch>{});
    EXPECT_FALSE(card.matchedSection()->isVisible());
}

TEST_F(AgentsTabTest, SwarmHeaderCountsTheProfilesAndTheGridShowsEach)
{
    start();
    AgentsSwarmCard &card = *showTab().swarmCard();
    const QList<SubagentProfile> &profiles = model->subagentProfiles();
    ASSERT_EQ(profiles.size(), 30);
    EXPECT_EQ(card.countLabel()->text(), u"30 agents available"_s);
    ASSERT_EQ(card.profileTileCount(), 30);
    EXPECT_EQ(card.profileTile(0)->symbolView()->symbol(), u"magnifyingglass"_s);
    EXPECT_EQ(card.profileTile(0)->titleLabel()->text(), profiles[0].title);
    EXPECT_EQ(card.profileTile(29)->symbolView()->symbol(), u"arrow.triangle.merge"_s);
    EXPECT_EQ(card.profileTile(29)->purposeLabel()->text(), profiles[29].purpose);

    set<AppModel::Field::subagentProfiles>(profiles.mid(0, 7));
    EXPECT_EQ(card.countLabel()->text(), u"7 agents available"_s);
    EXPECT_EQ(card.profileTileCount(), 7);
}

TEST(SwarmReviewRequest, TrimsTheFieldOrFallsBackToTheFixedSubject)
{
    const std::pair<QString, QString> cases[] = {
        {u""_s, u"Use agent swarm to review: make Tavro Agent smoother and more useful"_s},
        {u"  \n\t \r\n"_s, u"Use agent swarm to review: make Tavro Agent smoother and more useful"_s},
        {u"  the onboarding flow \n"_s, u"Use agent swarm to review: the onboarding flow"_s},
        {u"pricing page"_s, u"Use agent swarm to review: pricing page"_s},
    };
    for (const auto &[typed, request] : cases)
        EXPECT_EQ(swarmReviewRequest(typed), request) << typed.toStdString();
}

// The field keeps its untrimmed text: the review does not consume the draft.
TEST_F(AgentsTabTest, RunSwarmSendsTheReviewAndLeavesTheFieldAlone)
{
    start();
    AgentsSwarmCard &card = *showTab().swarmCard();
    model->setTypedMessage(u"  the settings tab  "_s);
    settle();
    EXPECT_EQ(card.runButton()->text(), u"Run Swarm"_s);
    EXPECT_TRUE(card.runButton()->isEnabled());
    click(card.runButton());
    EXPECT_TRUE(requestSubmitted(u"Use agent swarm to review: the settings tab"_s));
    EXPECT_EQ(model->typedMessage(), u"  the settings tab  "_s);
}

// A swarm in progress: every run pending, then one by one running and done or failed.
TEST_F(AgentsTabTest, RunRowsFollowTheSwarmRunByRun)
{
    start();
    AgentsSwarmCard &card = *showTab().swarmCard();
    EXPECT_FALSE(card.runsSection()->isVisible());

    const QDateTime now = harness.clock.now();
    QList<SubagentRun> runs{
        SubagentRun::make(SubagentRole::researcher, u"Researcher"_s, u"p"_s, now),
        SubagentRun::make(SubagentRole::safetyReviewer, u"Safety"_s, u"p"_s, now),
    };
    for (SubagentRun &run : runs)
        run.summary = u"Waiting"_s;
    set<AppModel::Field::subagentRuns>(runs);
    ASSERT_TRUE(card.runsSection()->isVisible());
    ASSERT_EQ(card.runKeys(), (QList<QUuid>{runs[0].id, runs[1].id}));
    AgentsRunRow *first = card.runRow(runs[0].id);
    EXPECT_EQ(first->headlineLabel()->text(), u"Researcher \u2022 Pending"_s);
    EXPECT_EQ(first->symbolView()->symbol(), u"magnifyingglass"_s);
    EXPECT_EQ(first->symbolView()->color(), ViewColor(ColorRole::secondary));

    const struct {
        SubagentRun::State state;
        QString summary, headline;
        ViewColor color;
    } steps[] = {
        {SubagentRun::State::running, u"Thinking"_s, u"Researcher \u2022 Running"_s, NamedColor::blue},
        {SubagentRun::State::completed, u"Three findings."_s, u"Researcher \u2022 Done"_s, NamedColor::green},
        {SubagentRun::State::failed, u"The provider refused."_s, u"Researcher \u2022 Failed"_s, NamedColor::red},
    };
    for (const auto &step : steps) {
        runs[0].state = step.state;
        runs[0].summary = step.summary;
        set<AppModel::Field::subagentRuns>(runs);
        EXPECT_EQ(card.runRow(runs[0].id), first);
        EXPECT_EQ(first->headlineLabel()->text(), step.headline);
        EXPECT_EQ(first->summaryLabel()->text(), step.summary);
        EXPECT_EQ(first->symbolView()->color(), step.color);
    }
    EXPECT_EQ(first->summaryLabel()->maximumLines(), 3);
    EXPECT_EQ(card.runRow(runs[1].id)->headlineLabel()->text(), u"Safety \u2022 Pending"_s);

    set<AppModel::Field::subagentRuns>(QList<SubagentRun>{});
    EXPECT_FALSE(card.runsSection()->isVisible());
}

} // namespace
} // namespace tavro::test
