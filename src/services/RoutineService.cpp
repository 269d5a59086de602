#include "services/RoutineService.h"

#include <algorithm>

namespace tavro {

namespace {

constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;

enum class GapPolicy {
    // A wall time the clocks skip is read with the offset before the change, so it lands
    // as far past the change as it was meant to lie inside it.
    shiftForward,
    // A wall time the clocks skip gives the first instant after the change.
    nextExisting,
};

// The instant of a wall time in the zone. A repeated wall time gives its first
// occurrence; a skipped one follows the policy.
std::optional<QDateTime> instantOf(QDate date, QTime time, const QTimeZone &zone, GapPolicy gap)
{
    if (!date.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;
    const QDateTime wall(date, time, Qt::UTC);
    const qint64 wallMs = wall.toMSecsSinceEpoch();
    // Offsets in force a day either side cover every change that can touch this wall time.
    const int before = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wallMs - msPerDay, Qt::UTC));
    const int after = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wallMs + msPerDay, Qt::UTC));
    std::optional<QDateTime> best;
    for (const int offset : {before, after}) {
        const QDateTime candidate = QDateTime::fromMSecsSinceEpoch(wallMs - qint64(offset) * 1000, zone);
        if (candidate.date() == date && candidate.time() == time && (!best || candidate < *best))
            best = candidate;
    }
    if (best)
        return best;
    // The wall time falls in a gap.
    const QDateTime shifted = QDateTime::fromMSecsSinceEpoch(wallMs - qint64(before) * 1000, zone);
    if (gap == GapPolicy::shiftForward)
        return shifted;
    const QTimeZone::OffsetData change =
        zone.previousTransition(shifted.addMSecs(1));
    if (change.atUtc.isValid())
        return change.atUtc.toTimeZone(zone);
    return shifted;
}

std::optional<QDateTime> nextDaily(int hour, const QDateTime &after, const QTimeZone &zone)
{
    const QDateTime local = after.toTimeZone(zone);
    const std::optional<QDateTime> candidate = instantOf(local.date(), QTime(hour, 0), zone, GapPolicy::shiftForward);
    if (candidate && *candidate > after)
        return candidate;
    if (!candidate) {
        const QDateTime next = local.addDays(1);
        return next.isValid() ? std::optional(next) : std::nullopt;
    }
    // The next day's wall time goes through the same gap rule: QDateTime::addDays keeps a
    // stale offset across a day the zone skipped. A day after a skipped one always lies
    // past `after`.
    for (int days = 1; days <= 2; ++days) {
        const std::optional<QDateTime> next =
            instantOf(local.date().addDays(days), QTime(hour, 0), zone, GapPolicy::shiftForward);
        if (next && *next > after)
            return next;
    }
    return std::nullopt;
}

std::optional<QDateTime> nextFridayMorning(const QDateTime &after, const QTimeZone &zone)
{
    const QDateTime local = after.toTimeZone(zone);
    // Two weeks cover a Friday whose morning has passed and any calendar oddity.
    for (int days = 0; days <= 14; ++days) {
        const QDate day = local.date().addDays(days);
        if (day.dayOfWeek() != Qt::Friday)
            continue;
        const std::optional<QDateTime> candidate = instantOf(day, QTime(9, 0), zone, GapPolicy::nextExisting);
        if (candidate && *candidate > after)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> RoutineService::nextRunDate(AgentRoutine::Schedule schedule, const QDateTime &after,
                                                     const QTimeZone &zone)
{
    if (!after.isValid())
        return std::nullopt;
    switch (schedule) {
    case AgentRoutine::Schedule::manual:
        return std::nullopt;
    case AgentRoutine::Schedule::dailyMorning:
        return nextDaily(9, after, zone);
    case AgentRoutine::Schedule::dailyEvening:
        return nextDaily(18, after, zone);
    case AgentRoutine::Schedule::fridayMorning:
        return nextFridayMorning(after, zone);
    }
    return std::nullopt;
}

QList<AgentRoutine> RoutineService::dueRoutines(const QList<AgentRoutine> &routines, const QDateTime &now)
{
    QList<AgentRoutine> due;
    std::copy_if(routines.cbegin(), routines.cend(), std::back_inserter(due), [&](const AgentRoutine &r) {
        return r.isEnabled && r.schedule != AgentRoutine::Schedule::manual && r.nextRunAt && *r.nextRunAt <= now;
    });
    return due;
}

} // namespace tavro
