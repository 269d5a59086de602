#pragma once

#include "core/StoredJson.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

// Lists of records kept as one JSON array in a file (platform/DefaultsRecords.h keeps them
// under a defaults key). A list that cannot be read is set aside before the caller falls
// back, so the next save cannot destroy the user's data for good.
namespace tavro::records {

enum class LoadStatus { absent, unreadable, loaded };

template <typename T>
struct Loaded {
    using Status = LoadStatus;
    Status status = Status::absent;
    QList<T> items;

    bool isLoaded() const { return status == Status::loaded; }
};

struct RawArray {
    LoadStatus status = LoadStatus::absent;
    QJsonArray array;
};

// The time in the name something unreadable is kept under.
QString unreadableTime(const QDateTime &when);
// `base`, or the first of base + "-2", "-3", ... that is not taken, so nothing kept
// aside is ever replaced.
QString freeName(const QString &base, const std::function<bool(const QString &)> &taken);

// The name an unreadable file is kept under: its own name, ".unreadable-" and the time.
QString unreadablePath(const QString &path, const QDateTime &when);
// The files kept aside for the file at path, oldest first.
QStringList unreadableFiles(const QString &path);

// Renames whatever is at path (a file, or a folder in its place) to a name of its own
// beside it, so an earlier one kept aside is never replaced. Returns the new name, or
// nothing when it could not be moved.
std::optional<QString> keepUnreadableFile(const QString &path);

// Stored bytes as a JSON array: loaded, or unreadable.
RawArray rawArray(const QByteArray &data);
// The raw JSON array of a file; a missing file is absent. One that is there but cannot be
// read (no access, an I/O error, a folder in its place) is unreadable and kept aside too,
// so the next save starts a new file instead of replacing the records.
RawArray loadArrayFile(const QString &path);

template <typename T, typename Decode>
Loaded<T> decodeLoaded(const RawArray &raw, Decode decode, bool *failedDecode)
{
    Loaded<T> result;
    result.status = raw.status;
    *failedDecode = false;
    if (raw.status != LoadStatus::loaded)
        return result;
    auto items = json::decodeList<T>(raw.array, decode);
    if (!items) {
        *failedDecode = true;
        result.status = LoadStatus::unreadable;
        return result;
    }
    result.items = std::move(*items);
    return result;
}

// Loads a list of records from a file. One record that cannot be read makes the whole
// list unreadable: the file is kept aside and the caller chooses the fallback.
template <typename T, typename Decode>
Loaded<T> loadListFile(const QString &path, Decode decode)
{
    bool failed = false;
    Loaded<T> result = decodeLoaded<T>(loadArrayFile(path), decode, &failed);
    if (failed)
        keepUnreadableFile(path);
    return result;
}

} // namespace tavro::records
