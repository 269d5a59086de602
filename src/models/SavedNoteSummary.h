#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace tavro {

// One listed note. The id is new for every entry of every listing.
struct SavedNoteSummary {
    QUuid id;
    QString title;
    QString file;         // absolute path
    QDateTime modifiedAt; // the distant past when the file system gives no date

    bool operator==(const SavedNoteSummary &) const = default;
};

// Where a note was saved.
struct SavedNoteResult {
    QString directory;
    QString file;

    bool operator==(const SavedNoteResult &) const = default;
};

} // namespace tavro
