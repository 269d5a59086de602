#pragma once

#include "core/RecordStorage.h"
#include "platform/Defaults.h"

// Lists of records kept as one JSON array under a defaults key, with the same rule as
// files: a value that cannot be read is kept aside before the caller falls back.
namespace tavro::records {

// The key an unreadable value of `key` is kept under: key + "-unreadable-" + the time.
QString unreadableKey(const QString &key, const QDateTime &when);

// Copies the raw stored value of key, whatever its kind, to a key of its own (a second
// one within the same second gets "-2"), so a value kept aside earlier is never
// replaced; key + "-unreadable-latest" names the last copy, and a value equal to it is
// not copied again. Returns the key of the copy; nothing when key holds no value.
std::optional<QString> keepUnreadable(Defaults &defaults, const QString &key);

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

// One record kept as a JSON object under a defaults key; nothing when none is stored or
// it does not read. Unlike a list, an unreadable value stays where it is until the next
// save replaces it.
template <typename T, typename Decode>
std::optional<T> loadObject(const Defaults &defaults, const QString &key, Decode decode)
{
    const DefaultsRead<QByteArray> stored = defaults.data(key);
    if (!stored.isPresent())
        return std::nullopt;
    const auto object = json::parseObject(stored.value);
    if (!object)
        return std::nullopt;
    auto record = decode(*object);
    if (!record)
        return std::nullopt;
    return std::move(*record);
}

// Encoded where the backend writes, not on the calling thread.
template <typename T, typename Encode>
void saveList(Defaults &defaults, const QString &key, const QList<T> &items, Encode encode)
{
    defaults.setDataMadeLater(key, [items, encode] { return json::toBytes(json::encodeList(items, encode)); });
}

} // namespace tavro::records
