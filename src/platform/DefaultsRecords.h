#pragma once

#include "core/RecordStorage.h"
#include "platform/Defaults.h"

// Lists of records kept as one JSON array under a defaults key, with the same rule as
// files: a value that cannot be read is kept aside before the caller falls back.
namespace tavro::records {

// The key under which an unreadable value is kept (the newest one wins).
QString unreadableKey(const QString &key);

// Copies the raw stored value of key to unreadableKey(key), whatever its kind.
void keepUnreadable(Defaults &defaults, const QString &key);

// The raw JSON array of a defaults key: absent, unreadable (kept aside) or loaded.
RawArray loadArray(Defaults &defaults, const QString &key);

// Loads a list of records from a defaults key. One record that cannot be read makes the
// whole list unreadable: the raw value is kept aside and the caller chooses the fallback.
template <typename T, typename Decode>
Loaded<T> loadList(Defaults &defaults, const QString &key, Decode decode)
{
    bool failed = false;
    Loaded<T> result = decodeLoaded<T>(loadArray(defaults, key), decode, &failed);
    if (failed)
        keepUnreadable(defaults, key);
    return result;
}

template <typename T, typename Encode>
void saveList(Defaults &defaults, const QString &key, const QList<T> &items, Encode encode)
{
    defaults.setData(key, json::toBytes(json::encodeList(items, encode)));
}

} // namespace tavro::records
