#pragma once

#include "core/RecordStorage.h"
#include "core/WriteQueue.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>

namespace tavro {

// The file of a list store: a name in the application's folder.
class ListFile {
public:
    using Outcome = records::WriteQueue::Outcome;
    using Done = std::function<void(const Outcome &)>;

    // The application's folder: the user's data folder + "/TavroAgent"; empty when the
    // platform reports no data folder.
    static QString applicationFolder();
    // The application's folder inside the data folder `dataFolder`; empty without one.
    static QString applicationFolderIn(const QString &dataFolder);

    // The file; empty when there is no folder.
    QString url() const;

protected:
    ListFile(QString folder, QString fileName);

    // The file after every save handed over before; the folder is made (0700) first.
    QString fileForReading() const;
    // Hands the file's new bytes to the write queue; `done` gets the outcome on the main
    // thread (a failure carries the file system's words).
    void write(records::WriteQueue::Content content, Done done) const;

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
    // Reads what every earlier save wrote.
    QList<T> load() const
    {
        const QString path = fileForReading();
        if (path.isEmpty())
            return {};
        return records::loadListFile<T>(path, T::fromJson).items;
    }

    // Rewrites the whole file atomically, off the GUI thread, after this turn of the event
    // loop (later saves of the same turn replace this one). On failure the file is as it
    // was and the failure is logged; `done` gets the outcome on the main thread.
    void save(const QList<T> &entries, Done done = {}) const
    {
        write([entries] { return json::toBytes(json::encodeList(entries, [](const T &e) { return e.toJson(); })); },
              std::move(done));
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
