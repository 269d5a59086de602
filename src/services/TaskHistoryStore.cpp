/*
 * Records a task's new state, summary and time in the caller's list only; the file changes when
 * that list is saved.
 */
#include "services/TaskHistoryStore.h"

#include "models/StoredText.h"

namespace tavro {

bool TaskHistoryStore::update(QList<TaskHistoryEntry> &entries, const QUuid &id, TaskHistoryEntry::State state,
                              const QString &summary, const QDateTime &now)
{
    for (TaskHistoryEntry &e : entries) {
        if (e.id == id) {
            e.state = state;
            e.summary = storedMessageText(summary);
            // The entry keeps its position even though its time is new.
            e.updatedAt = now;
            return true;
        }
    }
    return false;
}

} // namespace tavro
