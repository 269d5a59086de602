/*
 * Changes steps in place, setting state and detail together so that the two agree. One helper
 * addresses a step by index, the other sweeps the unfinished steps, and the public functions only
 * choose the state and its text.
 */
#include "models/TaskRunStep.h"

namespace tavro::runsteps {

namespace {

// The step's current state is not looked at: start on a completed step sets it to running again.
void setStep(QList<TaskRunStep> &steps, qsizetype index, TaskRunStep::State state, const QString &detail)
{
    if (index < 0 || index >= steps.size())
        return;
    steps[index].state = state;
    steps[index].detail = detail;
}

// For example, completed, running, pending becomes completed, failed, failed under failUnfinished.
void setUnfinished(QList<TaskRunStep> &steps, TaskRunStep::State state, const QString &detail)
{
    for (TaskRunStep &step : steps) {
        if (step.isUnfinished()) {
            step.state = state;
            step.detail = detail;
        }
    }
}

} // namespace

void start(QList<TaskRunStep> &steps, qsizetype index) { setStep(steps, index, TaskRunStep::State::running, workingDetail); }
void finish(QList<TaskRunStep> &steps, qsizetype index) { setStep(steps, index, TaskRunStep::State::completed, doneDetail); }
void completeUnfinished(QList<TaskRunStep> &steps) { setUnfinished(steps, TaskRunStep::State::completed, doneDetail); }
void failUnfinished(QList<TaskRunStep> &steps) { setUnfinished(steps, TaskRunStep::State::failed, failedDetail); }
// Blocked counts as finished, so a later sweep skips these steps. Stop and pause differ only in
// the detail text.
void stopUnfinished(QList<TaskRunStep> &steps) { setUnfinished(steps, TaskRunStep::State::blocked, stoppedDetail); }
void pauseUnfinished(QList<TaskRunStep> &steps) { setUnfinished(steps, TaskRunStep::State::blocked, pausedDetail); }

} // namespace tavro::runsteps
