#pragma once

#include "AppModel.h"
#include "core/CancelToken.h"

#include <QObject>

namespace tavro {

// The token of the work a task waits on: cancelled with the task, and the moment the user
// pauses (the word, a Pause button, the real mouse) or stops. A pause leaves the task
// itself running to its next check, but what it waits for there (the target application
// coming forward, typing under way, the next piece of a streamed answer) must end at once
// and deliver nothing more.
class TaskHalt {
public:
    TaskHalt(AppModel &model, const CancelToken &task)
        : m_task(task.onCancel([source = m_source]() mutable { source.cancel(); }))
    {
        if (model.isTaskPaused() || model.isTaskStopped())
            m_source.cancel();
        m_watch = QObject::connect(&model, &AppModel::changed, &model, [this, &model](AppModel::Field field) {
            if ((field == AppModel::Field::isTaskPaused && model.isTaskPaused())
                || (field == AppModel::Field::isTaskStopped && model.isTaskStopped()))
                m_source.cancel();
        });
    }
    ~TaskHalt() { QObject::disconnect(m_watch); }
    TaskHalt(const TaskHalt &) = delete;
    TaskHalt &operator=(const TaskHalt &) = delete;

    CancelToken token() const { return m_source.token(); }

private:
    CancelSource m_source;
    CancelToken::Registration m_task;
    QMetaObject::Connection m_watch;
};

} // namespace tavro
