#pragma once

#include "models/PromptQueueEntry.h"
#include "platform/Defaults.h"

#include <QList>
#include <QString>

namespace tavro {

// Keeps the waiting requests, in run order, as one list under a defaults key. It writes
// exactly the list it is given.
class PromptQueueStore {
public:
    static inline const QString kDefaultsKey = QStringLiteral("tavro-agent-prompt-queue-v1");

    PromptQueueStore(Defaults &defaults, QString defaultsKey);

    const QString &defaultsKey() const { return m_defaultsKey; }

    // Empty when nothing readable is stored (an unreadable value is set aside first).
    QList<PromptQueueEntry> load() const;
    void save(const QList<PromptQueueEntry> &entries);

private:
    Defaults &m_defaults;
    const QString m_defaultsKey;
};

} // namespace tavro
