#include "services/TaskHistoryStore.h"

#include "core/RecordStorage.h"
#include "services/LogStore.h"

namespace tavro {

TaskHistoryStore::TaskHistoryStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString TaskHistoryStore::url() const
{
    return LogStore::fileIn(m_folder, kFileName);
}

QList<TaskHistoryEntry> TaskHistoryStore::load() const
{
    const QString path = url();
    if (path.isEmpty())
        return {};
    return records::loadListFile<TaskHistoryEntry>(path, TaskHistoryEntry::fromJson).items;
}

std::expected<void, QString> TaskHistoryStore::save(const QList<TaskHistoryEntry> &entries) const
{
    const QString path = url();
    if (path.isEmpty())
        return std::unexpected(QStringLiteral("There is no folder for application data."));
    return records::saveListFile(path, entries, [](const TaskHistoryEntry &e) { return e.toJson(); });
}

void TaskHistoryStore::insert(QList<TaskHistoryEntry> &entries, TaskHistoryEntry entry)
{
    entries.prepend(std::move(entry));
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
}

bool TaskHistoryStore::update(QList<TaskHistoryEntry> &entries, const QUuid &id, TaskHistoryEntry::State state,
                              const QString &summary, const QDateTime &now)
{
    for (TaskHistoryEntry &e : entries) {
        if (e.id == id) {
            e.state = state;
            e.summary = summary;
            e.updatedAt = now;
            return true;
        }
    }
    return false;
}

} // namespace tavro
