#pragma once

#include "models/PromptQueueEntry.h"
#include "services/DefaultsListStore.h"

namespace tavro {

// Keeps the waiting requests, in run order, as one list under a defaults key.
class PromptQueueStore : public DefaultsListStore<PromptQueueEntry> {
public:
    static inline const QString kDefaultsKey = QStringLiteral("tavro-agent-prompt-queue-v1");

    using DefaultsListStore::DefaultsListStore;
};

} // namespace tavro
