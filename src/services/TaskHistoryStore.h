#pragma once

#include "models/TaskHistoryEntry.h"

#include <QList>
#include <QString>

#include <expected>

namespace tavro {

// The task history file ("task-history.json" in the application's folder), newest first.
class TaskHistoryStore {
public:
    static constexpr qsizetype kMaxEntries = 100;
    static inline const QString kFileName = QStringLiteral("task-history.json");

    explicit TaskHistoryStore(QString folder);

    QString url() const;

    // Empty when the file is missing or cannot be read (an unreadable file is set aside).
    QList<TaskHistoryEntry> load() const;
    // Rewrites the whole file atomically. On failure the file is as it was; the error is
    // the file system's text.
    std::expected<void, QString> save(const QList<TaskHistoryEntry> &entries) const;

    // Puts a new entry first and keeps the newest kMaxEntries.
    static void insert(QList<TaskHistoryEntry> &entries, TaskHistoryEntry entry);
    // Changes the first entry with `id` in place; false (and nothing changed) when there
    // is none.
    static bool update(QList<TaskHistoryEntry> &entries, const QUuid &id, TaskHistoryEntry::State state,
                       const QString &summary, const QDateTime &now);

private:
    const QString m_folder;
};

} // namespace tavro
