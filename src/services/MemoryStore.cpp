/*
 * Reads and writes the user's memories as one list under a defaults key, converting each entry to
 * and from JSON.
 */
#include "services/MemoryStore.h"

#include "core/RecordStorage.h"

namespace tavro {

MemoryStore::MemoryStore(Defaults &defaults, QString defaultsKey)
    : m_defaults(defaults)
    , m_defaultsKey(std::move(defaultsKey))
{
}

QList<UserMemoryEntry> MemoryStore::load() const
{
    // The load state is dropped here, so callers see only the items.
    return records::loadList<UserMemoryEntry>(m_defaults, m_defaultsKey, UserMemoryEntry::fromJson).items;
}

void MemoryStore::save(const QList<UserMemoryEntry> &entries)
{
    records::saveList(m_defaults, m_defaultsKey, entries, [](const UserMemoryEntry &e) { return e.toJson(); });
}

} // namespace tavro
