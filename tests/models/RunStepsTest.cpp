/*
 * Checks how a task's step texts become run steps and how those steps change state during a run.
 * The runner turns a task into a list of pending steps, and the runsteps functions then edit that
 * list in place, singly by index or in bulk. The label texts of the two status enums are checked
 * at the end.
 */
#include "models/AppStatus.h"
#include "models/TaskRunStep.h"
#include "services/TaskRunnerService.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using State = TaskRunStep::State;

namespace {

TEST(RunSteps, MadeFromTheTaskStepsInOrder)
{
    TaskRunnerService runner;
    const AgentTask task = AgentTask::make(u"r"_s, u"e"_s, {u"a"_s, u"b"_s, u"c"_s}, action::ChatOnly{});
    const auto steps = runner.makeSteps(task);
    // Must stop on a mismatch, because the loop indexes task.steps by the same position.
    ASSERT_EQ(steps.size(), 3);
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].title, task.steps[i]);
        EXPECT_EQ(steps[i].detail, u"Waiting"_s);
        EXPECT_EQ(steps[i].state, State::pending);
        ids.insert(steps[i].id);
    }
    EXPECT_EQ(ids.size(), 3);
    // Ids belong to one call, not to the task: making steps again from the same task gives new
    // ones, so old ids cannot be used to find them.
    EXPECT_NE(runner.makeSteps(task).first().id, steps.first().id);
    EXPECT_TRUE(runner.makeSteps(AgentTask::make(u"r"_s, u"e"_s, {}, action::ChatOnly{})).isEmpty());
}

TEST(RunSteps, BulkChangesLeaveFinishedStepsAlone)
{
    TaskRunnerService runner;
    const AgentTask task = AgentTask::make(u"r"_s, u"e"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, action::ChatOnly{});
    struct Case {
        // All four bulk functions share this signature, so each one is run against the same
        // prepared list.
        void (*change)(QList<TaskRunStep> &);
        State state;
        QString detail;
    };
    const Case cases[] = {
        {runsteps::failUnfinished, State::failed, u"Failed"_s},
        {runsteps::completeUnfinished, State::completed, u"Done"_s},
        {runsteps::stopUnfinished, State::blocked, u"Stopped by user"_s},
        {runsteps::pauseUnfinished, State::blocked, u"Paused"_s},
    };
    // The list is rebuilt for each case and brought to one step in each state: 0 completed, 1
    // blocked, 2 pending, 3 running. Index 9 is past the four steps and must leave them unchanged.
    for (const Case &c : cases) {
        auto steps = runner.makeSteps(task);
        runsteps::start(steps, 0);
        runsteps::finish(steps, 0);
        runsteps::pauseUnfinished(steps);   // step 1.. blocked "Paused"
        steps[2] = runner.makeSteps(task)[2]; // pending again
        runsteps::start(steps, 3);          // running
        runsteps::start(steps, 9);          // outside: nothing
        c.change(steps);
        EXPECT_EQ(steps[0].state, State::completed);
        EXPECT_EQ(steps[0].detail, u"Done"_s);
        // A blocked step counts as finished here. Completing the rest therefore leaves step 1 at
        // "Paused" and turns just steps 2 and 3 to "Done".
        EXPECT_EQ(steps[1].state, State::blocked);
        EXPECT_EQ(steps[1].detail, u"Paused"_s);
        EXPECT_EQ(steps[2].state, c.state);
        EXPECT_EQ(steps[2].detail, c.detail);
        EXPECT_EQ(steps[3].state, c.state);
        EXPECT_EQ(steps[3].detail, c.detail);
    }
}

// Both enums have a completed value but label it differently, "Task completed" and "Done", and the
// bare word "Completed" matches neither.
TEST(RunSteps, StatusAndStateTexts)
{
    EXPECT_EQ(enumFromText<AppStatus>(u"Task completed"), AppStatus::completed);
    EXPECT_EQ(enumFromText<AppStatus>(u"Completed"), std::nullopt);
    EXPECT_EQ(enumFromText<AppStatus>(u"Ready"), AppStatus::idle);
    EXPECT_EQ(toText(AppStatus::waitingForConfirmation), u"Waiting for confirmation"_s);
    EXPECT_EQ(enumFromText<State>(u"Done"), State::completed);
    EXPECT_EQ(enumFromText<State>(u"Completed"), std::nullopt);
    EXPECT_EQ(allCases<AppStatus>().size(), 9u);
}

} // namespace
