/*
 * Checks how a request becomes a list of agent runs, how finished runs become one report, and how
 * profiles and runs survive JSON. The role tests pass through makeRuns, which picks roles from the
 * request's wording or takes an explicit list, and gives the runs in profile order. The lookup
 * test builds coordinators with fewer profiles to show what happens when a role has none. Profile
 * order matters throughout, since expected lists and some indexes depend on it.
 */
#include "models/SkillCard.h"
#include "services/SubagentCoordinator.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using Role = SubagentRole;
using State = SubagentRun::State;

namespace {

class SubagentTest : public testing::Test {
protected:
    // The clock is declared first because the coordinator is constructed from it and members
    // initialize in declaration order. A set time lets tests compare timestamps exactly.
    ManualClock clock{QDateTime(QDate(2026, 2, 3), QTime(10, 15), Qt::UTC)};
    SubagentCoordinator coordinator{clock};

    // Keeps the order of the runs, so comparing the result with a list checks order as well as
    // membership.
    QList<Role> roles(const QString &request) const
    {
        QList<Role> out;
        for (const SubagentRun &r : coordinator.makeRuns(request))
            out.append(r.role);
        return out;
    }
};

TEST_F(SubagentTest, ProfilesFollowTheRoles)
{
    const QList<SubagentProfile> &profiles = SubagentProfile::defaults();
    const auto all = allCases<Role>();
    // Both sizes are asserted before the loop, which indexes the two lists with the same i.
    ASSERT_EQ(all.size(), 30u);
    ASSERT_EQ(profiles.size(), 30);
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        // Profiles must stand in enum order; RoleSelection compares runs made in profile order
        // with allCases.
        EXPECT_EQ(profiles[i].id, all[std::size_t(i)]);
        EXPECT_EQ(profiles[i].title, toText(profiles[i].id));
        EXPECT_TRUE(profiles[i].instruction.startsWith(u"You are Tavro Agent's "_s)) << i;
        EXPECT_FALSE(systemImage(profiles[i].id).isEmpty());
        EXPECT_EQ(SubagentProfile::fromJson(profiles[i].toJson()).value(), profiles[i]);
    }
    // Display texts can differ from enumerator names, and enumFromText reads the display text
    // back.
    EXPECT_EQ(toText(Role::troubleshootingAgent), u"Troubleshooter"_s);
    EXPECT_EQ(systemImage(Role::synthesisLead), u"arrow.triangle.merge"_s);
    EXPECT_EQ(enumFromText<Role>(u"Safety"_s), Role::safetyReviewer);
    EXPECT_EQ(coordinator.profiles(), profiles);
}

TEST_F(SubagentTest, RoleSelection)
{
    const QList<Role> base{Role::researcher, Role::operatorAgent, Role::safetyReviewer,
                           Role::planner,    Role::decomposer,    Role::synthesisLead};
    EXPECT_EQ(roles(u"Help me plan the week."_s), base);

    const auto all = allCases<Role>();
    const QList<Role> everyone(all.begin(), all.end());
    EXPECT_EQ(roles(u"Use all 30 agents to review this plan and suggest the safest next step."_s), everyone);
    EXPECT_EQ(roles(u"Send in the WHOLE SWARM"_s), everyone);
    // Asking for the full swarm beats the cap: the same seven keywords alone give twelve roles
    // below, but here all 30.
    EXPECT_EQ(roles(u"full swarm on privacy security ui design mac browser voice"_s), everyone);
    // The card is taken by position, so reordering the default cards changes which prompt is
    // tested.
    EXPECT_EQ(roles(SkillCard::defaults()[7].prompt), everyone);

    // Seven keyword roles make thirteen: the cap keeps the first twelve chosen.
    const QList<Role> capped = roles(u"privacy security ui design mac browser voice"_s);
    EXPECT_EQ(capped.size(), 12);
    EXPECT_FALSE(capped.contains(Role::voiceDesigner));
    EXPECT_TRUE(capped.contains(Role::visualDesigner));
    EXPECT_TRUE(capped.contains(Role::browserSpecialist));

    struct Case {
        QString request;
        QList<Role> added;
    };
    // Matches also occur inside longer words and in any case: "build" contains "ui", "happy"
    // contains "app".
    const Case cases[] = {
        {u"Let me build it"_s, {Role::uxReviewer}},
        {u"a happy ending"_s, {Role::macOSSpecialist}},
        {u"my website"_s, {Role::visualDesigner, Role::browserSpecialist}},
        {u"this PERMISSION"_s, {Role::securityAnalyst, Role::accessibilityGuide}},
        {u"going public"_s, {Role::privacyGuardian, Role::launchAdvisor}},
        {u"buggy"_s, {Role::uxReviewer, Role::qaTester}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const QList<Role> got = roles(c.request);
        // The six base roles count in each total, so "my website" must give 8; one unexpected
        // extra role fails here.
        EXPECT_EQ(got.size(), 6 + c.added.size());
        for (Role r : c.added)
            EXPECT_TRUE(got.contains(r)) << toText(r).toStdString();
        EXPECT_FALSE(got.contains(Role::writer));
    }
}

TEST_F(SubagentTest, RunsAreMadeInProfileOrder)
{
    const QString request = u"Check my plan"_s;
    // The roles are given out of order and with a repeat: three entries become two runs, writer
    // first.
    const QList<SubagentRun> runs =
        coordinator.makeRuns(request, QList<Role>{Role::synthesisLead, Role::writer, Role::synthesisLead});
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].role, Role::writer);
    EXPECT_EQ(runs[1].role, Role::synthesisLead);
    for (const SubagentRun &r : runs) {
        EXPECT_FALSE(r.id.isNull());
        EXPECT_EQ(r.title, toText(r.role));
        EXPECT_EQ(r.prompt, request);
        EXPECT_EQ(r.state, State::pending);
        EXPECT_EQ(r.summary, u"Waiting"_s);
        EXPECT_EQ(r.currentTool, std::nullopt);
        EXPECT_TRUE(r.events.isEmpty());
        EXPECT_EQ(r.createdAt, clock.now());
        EXPECT_EQ(r.updatedAt, clock.now());
    }
    // Ids must differ even though both runs share the request and the creation time.
    EXPECT_NE(runs[0].id, runs[1].id);
    // An explicit empty list means no runs; it does not fall back to the base six.
    EXPECT_TRUE(coordinator.makeRuns(request, QList<Role>{}).isEmpty());

    QStringList titles;
    for (const SubagentRun &r : coordinator.makeRuns(u"no keywords here"_s))
        titles.append(r.title);
    EXPECT_EQ(titles, (QStringList{u"Researcher"_s, u"Operator"_s, u"Safety"_s, u"Planner"_s, u"Task Decomposer"_s,
                                   u"Synthesis Lead"_s}));
}

TEST_F(SubagentTest, ProfileLookup)
{
    EXPECT_EQ(coordinator.profile(Role::writer)->title, u"Writer"_s);

    const SubagentProfile planner = SubagentProfile::defaults()[4];
    const SubagentProfile writer = SubagentProfile::defaults()[2];
    // Planner is deliberately put first, ahead of writer, because the first profile serves as the
    // fallback below.
    const SubagentCoordinator small(clock, {planner, writer});
    EXPECT_EQ(small.profile(Role::writer), writer);
    // Looking up a role without a profile gives the first profile held, here planner.
    EXPECT_EQ(small.profile(Role::researcher), planner);
    // makeRuns does not use that fallback: researcher is skipped and only writer gets a run.
    EXPECT_EQ(small.makeRuns(u"x"_s, QList<Role>{Role::researcher, Role::writer}).size(), 1);

    const SubagentCoordinator empty(clock, {});
    // With no first profile to fall back on, the lookup gives nullopt.
    EXPECT_EQ(empty.profile(Role::writer), std::nullopt);
    EXPECT_TRUE(empty.makeRuns(u"all 30"_s).isEmpty());
}

TEST_F(SubagentTest, ReportJoinsTheRuns)
{
    QList<SubagentRun> runs = coordinator.makeRuns(u"Ship it"_s, QList<Role>{Role::researcher, Role::operatorAgent,
                                                                              Role::writer});
    // The third run stays pending, so it counts among the 3 used but in neither the completed nor
    // the failed total, and its section shows "Waiting".
    runs[0].state = State::completed;
    runs[0].summary = u"Facts found.\nTwo lines."_s;
    runs[1].state = State::failed;
    runs[1].summary = u"The provider failed."_s;
    EXPECT_EQ(coordinator.synthesize(u"Ship it"_s, runs),
              u"Agent swarm review for: Ship it\n"
              u"\n"
              u"Agents used: 3\n"
              u"Completed: 1\n"
              u"Failed: 1\n"
              u"\n"
              u"Researcher:\nFacts found.\nTwo lines.\n"
              u"\n"
              u"Operator:\nThe provider failed.\n"
              u"\n"
              u"Writer:\nWaiting\n"
              u"\n"
              u"Recommended next move:\n"
              u"Use the safety notes first, then ask me to run the next concrete action."_s);

    // With no runs the middle section is empty but the blank lines on both sides of it stay, hence
    // four newlines after "Failed: 0".
    EXPECT_EQ(coordinator.synthesize(u"Nothing"_s, {}),
              u"Agent swarm review for: Nothing\n\nAgents used: 0\nCompleted: 0\nFailed: 0\n\n\n\n"
              u"Recommended next move:\nUse the safety notes first, then ask me to run the next concrete action."_s);
}

TEST_F(SubagentTest, RunJsonForm)
{
    SubagentRun run = coordinator.makeRuns(u"x"_s, QList<Role>{Role::qaTester}).first();
    QJsonObject o = run.toJson();
    // An unset tool leaves its key out of the JSON, and reading must accept that.
    EXPECT_FALSE(o.contains(u"currentTool"_s));
    EXPECT_EQ(o.value(u"role"_s).toString(), u"QA Tester"_s);
    EXPECT_EQ(SubagentRun::fromJson(o).value(), run);

    run.state = State::completed;
    run.currentTool = u"chat_answer"_s;
    run.events = {u"Started"_s, u"Done"_s};
    o = run.toJson();
    // The state is stored as its display text, so completed is written as "Done".
    EXPECT_EQ(o.value(u"state"_s).toString(), u"Done"_s);
    EXPECT_EQ(SubagentRun::fromJson(o).value(), run);
    // Unlike currentTool, events is required: without the key the whole run is rejected.
    o.remove(u"events"_s);
    EXPECT_FALSE(SubagentRun::fromJson(o));
}

} // namespace
