#pragma once

#include "core/EnumText.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace tavro {

// One visible step of a running task.
struct TaskRunStep {
    enum class State { pending, running, completed, blocked, failed };

    QUuid id;
    QString title;
    QString detail;
    State state = State::pending;

    // Pending and running steps are unfinished; the other three are finished.
    bool isUnfinished() const { return state == State::pending || state == State::running; }

    bool operator==(const TaskRunStep &) const = default;
};

template <>
struct EnumTexts<TaskRunStep::State> {
    static constexpr std::array<std::u16string_view, 5> texts{u"Pending", u"Running", u"Done", u"Blocked", u"Failed"};
};

inline size_t qHash(TaskRunStep::State s, size_t seed = 0) { return enumTextHash(s, seed); }

// The bulk changes of a running task's steps. Finished steps keep their state and
// detail; an index outside the list changes nothing.
namespace runsteps {

inline const QString waitingDetail = QStringLiteral("Waiting");
inline const QString workingDetail = QStringLiteral("Working");
inline const QString doneDetail = QStringLiteral("Done");
inline const QString failedDetail = QStringLiteral("Failed");
inline const QString stoppedDetail = QStringLiteral("Stopped by user");
inline const QString pausedDetail = QStringLiteral("Paused");

void start(QList<TaskRunStep> &steps, qsizetype index);
void finish(QList<TaskRunStep> &steps, qsizetype index);
void completeUnfinished(QList<TaskRunStep> &steps);
void failUnfinished(QList<TaskRunStep> &steps);
void stopUnfinished(QList<TaskRunStep> &steps);
void pauseUnfinished(QList<TaskRunStep> &steps);

} // namespace runsteps

} // namespace tavro
