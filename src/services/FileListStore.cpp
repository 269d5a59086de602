#include "services/FileListStore.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {
Q_LOGGING_CATEGORY(lcStores, "tavro.stores")
}

namespace tavro {

QString ListFile::applicationFolder()
{
    return applicationFolderIn(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString ListFile::applicationFolderIn(const QString &dataFolder)
{
    if (dataFolder.isEmpty())
        return {};
    return dataFolder + QStringLiteral("/TavroAgent");
}

QString ListFile::fileIn(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return {};
    if (!QDir().mkpath(folder))
        qCWarning(lcStores) << "could not create the folder" << folder;
    return QDir(folder).filePath(name);
}

ListFile::ListFile(QString folder, QString fileName)
    : m_folder(std::move(folder))
    , m_fileName(std::move(fileName))
{
}

void ListFile::reportUnsaved(const QString &reason) const
{
    qCWarning(lcStores) << "could not save" << m_fileName << "in the folder" << m_folder << ":" << reason;
}

} // namespace tavro
