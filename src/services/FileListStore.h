#pragma once

#include "core/RecordStorage.h"

#include <QList>
#include <QString>

#include <expected>

namespace tavro {

// The file of a list store: a name in the application's folder.
class ListFile {
public:
    // The application's folder: the user's data folder + "/TavroAgent"; empty when the
    // platform reports no data folder.
    static QString applicationFolder();
    // The application's folder inside the data folder `dataFolder`; empty without one.
    static QString applicationFolderIn(const QString &dataFolder);
    // The file `name` inside `folder`, creating the folder first (a failure is logged);
    // empty when there is no folder.
    static QString fileIn(const QString &folder, const QString &name);

    QString url() const { return fileIn(m_folder, m_fileName); }

protected:
    ListFile(QString folder, QString fileName);

    // Logs a save that did not reach the file.
    void reportUnsaved(const QString &reason) const;

private:
    const QString m_folder;
    const QString m_fileName;
};

// A list of records kept newest first as one JSON file, capped at MaxEntries on insert.
template <typename T, qsizetype MaxEntries>
class FileListStore : public ListFile {
public:
    static constexpr qsizetype kMaxEntries = MaxEntries;

    // Empty when the file is missing or cannot be read (an unreadable file is set aside).
    QList<T> load() const
    {
        const QString path = url();
        if (path.isEmpty())
            return {};
        return records::loadListFile<T>(path, T::fromJson).items;
    }

    // Rewrites the whole file atomically. On failure the file is as it was, the failure is
    // logged and the error is the file system's text.
    std::expected<void, QString> save(const QList<T> &entries) const
    {
        const QString path = url();
        if (path.isEmpty()) {
            reportUnsaved(QStringLiteral("there is no application folder"));
            return std::unexpected(QStringLiteral("There is no folder for application data."));
        }
        auto saved = records::saveListFile(path, entries, [](const T &e) { return e.toJson(); });
        if (!saved)
            reportUnsaved(saved.error());
        return saved;
    }

    // Puts a new entry first and keeps the newest kMaxEntries.
    static void insert(QList<T> &entries, T entry)
    {
        entries.prepend(std::move(entry));
        if (entries.size() > kMaxEntries)
            entries.resize(kMaxEntries);
    }

protected:
    using ListFile::ListFile;
};

} // namespace tavro
