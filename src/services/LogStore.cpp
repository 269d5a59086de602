/*
 * Keeps the local log as one list file in a given folder. load() and save() both get their path
 * from url(), and an empty folder name travels through as an empty path, which load() answers with
 * no entries and save() with an error. insert() changes only the list in memory; the caller saves
 * it.
 */
#include "services/LogStore.h"

#include "core/RecordStorage.h"

#include <QDir>
#include <QStandardPaths>

namespace tavro {

QString LogStore::applicationFolder()
{
    return applicationFolderIn(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString LogStore::applicationFolderIn(const QString &dataFolder)
{
    if (dataFolder.isEmpty())
        return {};
    return dataFolder + QStringLiteral("/TavroAgent");
}

QString LogStore::fileIn(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return {};
    // Asking for the path also creates the folder and its parents, so even load() does so.
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

LogStore::LogStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString LogStore::url() const
{
    return fileIn(m_folder, kFileName);
}

QList<LocalLogEntry> LogStore::load() const
{
    const QString path = url();
    if (path.isEmpty())
        return {};
    return records::loadListFile<LocalLogEntry>(path, LocalLogEntry::fromJson).items;
}

std::expected<void, QString> LogStore::save(const QList<LocalLogEntry> &entries) const
{
    const QString path = url();
    if (path.isEmpty())
        return std::unexpected(QStringLiteral("There is no folder for application data."));
    return records::saveListFile(path, entries, [](const LocalLogEntry &e) { return e.toJson(); });
}

void LogStore::insert(QList<LocalLogEntry> &entries, LocalLogEntry entry)
{
    // New entries go to the front, so the cut below drops those at the end, the ones inserted
    // longest ago.
    entries.prepend(std::move(entry));
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
}

} // namespace tavro
