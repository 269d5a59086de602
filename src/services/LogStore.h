#pragma once

#include "models/LocalLogEntry.h"

#include <QList>
#include <QString>

#include <expected>

namespace tavro {

// The action log file ("action-log.json" in the application's folder), newest first.
class LogStore {
public:
    static constexpr qsizetype kMaxEntries = 200;
    static inline const QString kFileName = QStringLiteral("action-log.json");

    // The application's folder: the user's data folder + "/TavroAgent"; empty when the
    // platform reports no data folder.
    static QString applicationFolder();
    // The application's folder inside the data folder `dataFolder`; empty without one.
    static QString applicationFolderIn(const QString &dataFolder);
    // The file `name` inside `folder`, creating the folder first (a failure is ignored);
    // empty when there is no folder.
    static QString fileIn(const QString &folder, const QString &name);

    explicit LogStore(QString folder);

    QString url() const;

    // Empty when the file is missing or cannot be read (an unreadable file is set aside).
    QList<LocalLogEntry> load() const;
    // Rewrites the whole file atomically. On failure the file is as it was; the error is
    // the file system's text.
    std::expected<void, QString> save(const QList<LocalLogEntry> &entries) const;

    // Puts a new line first and keeps the newest kMaxEntries.
    static void insert(QList<LocalLogEntry> &entries, LocalLogEntry entry);

private:
    const QString m_folder;
};

} // namespace tavro
