#pragma once

#include "core/StoredJson.h"
#include "platform/Defaults.h"

#include <QList>
#include <QStringList>

namespace tavro::test {

// Stores records under a key as one JSON array, as the list stores write them.
template <typename T>
void plantList(Defaults &defaults, const QString &key, const QList<T> &items)
{
    defaults.setData(key, json::toBytes(json::encodeList(items, [](const T &item) { return item.toJson(); })));
}

// The text identifiers of records, in order.
template <typename T>
QStringList ids(const QList<T> &items)
{
    QStringList out;
    for (const T &item : items)
        out.append(item.id);
    return out;
}

} // namespace tavro::test
