#pragma once

#include "models/UserMemoryEntry.h"
#include "services/DefaultsListStore.h"

namespace tavro {

// Keeps the user's memories, newest first, as one list under a defaults key.
class MemoryStore : public DefaultsListStore<UserMemoryEntry> {
public:
    static inline const QString kDefaultsKey = QStringLiteral("tavro-agent-memory");

    using DefaultsListStore::DefaultsListStore;
};

} // namespace tavro
