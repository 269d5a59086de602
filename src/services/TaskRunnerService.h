#pragma once

#include "models/AgentTask.h"
#include "models/TaskRunStep.h"

#include <QList>

namespace tavro {

// Turns a planned task into the visible steps of its run.
class TaskRunnerService {
public:
    // One pending step per step text, in order, each with a new identity and "Waiting".
    QList<TaskRunStep> makeSteps(const AgentTask &task) const;
};

} // namespace tavro
