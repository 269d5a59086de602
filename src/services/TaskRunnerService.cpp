#include "services/TaskRunnerService.h"

namespace tavro {

// Builds the steps afresh on each call, so two calls for one task give steps with different
// identities.
QList<TaskRunStep> TaskRunnerService::makeSteps(const AgentTask &task) const
{
    QList<TaskRunStep> steps;
    steps.reserve(task.steps.size());
    for (const QString &title : task.steps)
        steps.append(TaskRunStep{QUuid::createUuid(), title, runsteps::waitingDetail, TaskRunStep::State::pending});
    return steps;
}

} // namespace tavro
