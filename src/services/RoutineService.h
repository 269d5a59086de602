#pragma once

#include "models/AgentRoutine.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <optional>

namespace tavro {

// Stateless scheduling of routines in the user's calendar and time zone.
class RoutineService {
public:
    // The schedule's next run strictly after `after`; none for manual routines or when
    // the calendar can make no such date.
    static std::optional<QDateTime> nextRunDate(AgentRoutine::Schedule schedule, const QDateTime &after,
                                                const QTimeZone &zone = QTimeZone::systemTimeZone());

    // The enabled, scheduled routines whose next run is at or before `now`, in list order.
    static QList<AgentRoutine> dueRoutines(const QList<AgentRoutine> &routines, const QDateTime &now);
};

} // namespace tavro
