#pragma once

#include "core/Clock.h"
#include "models/AgentRoutine.h"
#include "platform/Defaults.h"

#include <QList>
#include <QString>
#include <QTimeZone>

namespace tavro {

// Keeps the routine list as one JSON array under a defaults key.
class RoutineStore {
public:
    static QString standardKey();

    RoutineStore(Defaults &defaults, const Clock &clock, QString defaultsKey = standardKey(),
                 QTimeZone zone = QTimeZone::systemTimeZone());

    const QString &defaultsKey() const { return m_defaultsKey; }

    // The stored list, or the default routines when nothing usable is stored. An
    // unreadable list is kept aside under the key followed by "-unreadable" first.
    QList<AgentRoutine> load() const;
    void save(const QList<AgentRoutine> &routines);

    // The three default routines, newly made at `now`.
    static QList<AgentRoutine> defaultRoutines(const QDateTime &now,
                                               const QTimeZone &zone = QTimeZone::systemTimeZone());

private:
    Defaults &m_defaults;
    const Clock &m_clock;
    QString m_defaultsKey;
    QTimeZone m_zone;
};

} // namespace tavro
