/*
 * Works out where a list store's JSON file lives and passes its reads and writes through one
 * shared write queue. An empty folder stands for "no place to store": it yields an empty path,
 * which reads hand back to the caller and writes turn into an error.
 */
#include "services/FileListStore.h"

#include "core/AtomicFile.h"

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
    // Without this check an empty data folder would give "/TavroAgent", a folder at the file
    // system's root.
    if (dataFolder.isEmpty())
        return {};
    return dataFolder + QStringLiteral("/TavroAgent");
}

ListFile::ListFile(QString folder, QString fileName)
    : m_folder(std::move(folder))
    , m_fileName(std::move(fileName))
{
}

QString ListFile::url() const
{
    if (m_folder.isEmpty())
        return {};
    return QDir(m_folder).filePath(m_fileName);
}

QString ListFile::fileForReading() const
{
    // Saves are queued, so a load right after one could otherwise read the old list.
    records::WriteQueue::shared().finish();
    if (m_folder.isEmpty())
        return {};
    // A failure here is only logged; the path is still returned and the read goes ahead.
    if (const auto made = files::makePrivateFolder(m_folder); !made)
        qCWarning(lcStores) << "could not create the folder" << m_folder << ":" << made.error();
    return url();
}

void ListFile::write(records::WriteQueue::Content content, Done done) const
{
    const QString path = url();
    if (path.isEmpty()) {
        qCWarning(lcStores) << "could not save" << m_fileName << ": there is no application folder";
        // Here `done` runs before write() returns, and `content` is never called.
        if (done)
            done(std::unexpected(QStringLiteral("There is no folder for application data.")));
        return;
    }
    records::WriteQueue::shared().submit(path, std::move(content), std::move(done));
}

} // namespace tavro
