#pragma once

#include "models/TaskHistoryEntry.h"
#include "services/FileListStore.h"

namespace tavro {

// The task history file ("task-history.json" in the application's folder), newest first.
class TaskHistoryStore : public FileListStore<TaskHistoryEntry, 100> {
public:
    static inline const QString kFileName = QStringLiteral("task-history.json");

    explicit TaskHistoryStore(QString folder)
        : FileListStore(std::move(folder), kFileName)
    {
    }

    // Changes the first entry with `id` in place; false (and nothing changed) when there
    // is none.
    static bool update(QList<TaskHistoryEntry> &entries, const QUuid &id, TaskHistoryEntry::State state,
                       const QString &summary, const QDateTime &now);
};

} // namespace tavro
