/*
 * Loads and saves the prompt queue as one list under a defaults key; each entry converts itself
 * through toJson() and fromJson(), and save() takes the whole list.
 */
#include "services/PromptQueueStore.h"

#include "core/RecordStorage.h"

namespace tavro {

PromptQueueStore::PromptQueueStore(Defaults &defaults, QString defaultsKey)
    : m_defaults(defaults)
    , m_defaultsKey(std::move(defaultsKey))
{
}

QList<PromptQueueEntry> PromptQueueStore::load() const
{
    return records::loadList<PromptQueueEntry>(m_defaults, m_defaultsKey, PromptQueueEntry::fromJson).items;
}

void PromptQueueStore::save(const QList<PromptQueueEntry> &entries)
{
    records::saveList(m_defaults, m_defaultsKey, entries, [](const PromptQueueEntry &e) { return e.toJson(); });
}

} // namespace tavro
