#pragma once

#include "models/UserMemoryEntry.h"
#include "platform/Defaults.h"

#include <QList>
#include <QString>

namespace tavro {

// Keeps the user's memories, newest first, as one list under a defaults key. It writes
// exactly the list it is given; order and caps belong to the caller.
class MemoryStore {
public:
    static inline const QString kDefaultsKey = QStringLiteral("tavro-agent-memory");

    MemoryStore(Defaults &defaults, QString defaultsKey);

    const QString &defaultsKey() const { return m_defaultsKey; }

    // Empty when nothing readable is stored (an unreadable value is set aside first).
    QList<UserMemoryEntry> load() const;
    void save(const QList<UserMemoryEntry> &entries);

private:
    Defaults &m_defaults;
    const QString m_defaultsKey;
};

} // namespace tavro
