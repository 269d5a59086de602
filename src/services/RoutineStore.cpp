/*
 * Loads and saves the routine list as one defaults record, and builds a starter list from a static
 * table when the record yields no routines. Each load reads the clock once, so parsing and the
 * starter list work from the same instant.
 */
#include "services/RoutineStore.h"

#include "platform/DefaultsRecords.h"
#include "services/RoutineService.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

struct DefaultRoutine {
    QString title;
    QString prompt;
    AgentRoutine::Schedule schedule;
};

const QList<DefaultRoutine> &defaultTable()
{
    static const QList<DefaultRoutine> table{
#include "services/RoutineStore.inc"
    };
    return table;
}

} // namespace

QString RoutineStore::standardKey() { return u"tavro-agent-routines-v1"_s; }

RoutineStore::RoutineStore(Defaults &defaults, const Clock &clock, QString defaultsKey, QTimeZone zone)
    : m_defaults(defaults)
    , m_clock(clock)
    , m_defaultsKey(std::move(defaultsKey))
    , m_zone(std::move(zone))
{
}

QList<AgentRoutine> RoutineStore::load() const
{
    const QDateTime now = m_clock.now();
    const auto loaded = records::loadList<AgentRoutine>(
        m_defaults, m_defaultsKey, [&](const QJsonObject &o) { return AgentRoutine::fromJson(o, now); });
    // A stored empty list counts as nothing stored, so saving an empty list brings the defaults
    // back on the next load. They are not written here; until a save, each load makes them anew.
    if (!loaded.isLoaded() || loaded.items.isEmpty())
        return defaultRoutines(now, m_zone);
    return loaded.items;
}

void RoutineStore::save(const QList<AgentRoutine> &routines)
{
    records::saveList(m_defaults, m_defaultsKey, routines, [](const AgentRoutine &r) { return r.toJson(); });
}

QList<AgentRoutine> RoutineStore::defaultRoutines(const QDateTime &now, const QTimeZone &zone)
{
    QList<AgentRoutine> routines;
    for (const DefaultRoutine &d : defaultTable()) {
        AgentRoutine r = AgentRoutine::make(d.title, d.prompt, d.schedule, now);
        // The next run lies strictly after `now`: a morning routine made at exactly 09:00 first
        // runs the next day. A manual one gets no date.
        r.nextRunAt = RoutineService::nextRunDate(d.schedule, now, zone);
        routines.append(std::move(r));
    }
    return routines;
}

} // namespace tavro
