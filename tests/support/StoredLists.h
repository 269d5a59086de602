#pragma once

#include "core/StoredJson.h"
#include "platform/Defaults.h"
#include "support/MemoryDefaults.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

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

// The values kept aside for key (key + "-unreadable-" + the time, then "-2", "-3"...),
// oldest first.
inline QList<DefaultsValue> keptAside(const MemoryDefaults &defaults, const QString &key)
{
    QStringList names = defaults.keys().filter(QRegularExpression(
        QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral("-unreadable-\\d{4}-\\d{2}-\\d{2}-\\d{6}(-\\d+)?$")));
    // By time, then by the counter of copies made within one second.
    const qsizetype timeEnd = key.size() + qsizetype(sizeof("-unreadable-yyyy-MM-dd-hhmmss") - 1);
    const auto order = [timeEnd](const QString &name) {
        return std::pair(name.left(timeEnd), name.size() > timeEnd ? name.mid(timeEnd + 1).toInt() : 1);
    };
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return order(a) < order(b); });
    QList<DefaultsValue> values;
    for (const QString &name : std::as_const(names))
        values.append(*defaults.value(name));
    return values;
}

// The value kept aside last for key.
inline std::optional<DefaultsValue> newestKeptAside(const MemoryDefaults &defaults, const QString &key)
{
    const QList<DefaultsValue> values = keptAside(defaults, key);
    return values.isEmpty() ? std::nullopt : std::optional(values.last());
}

} // namespace tavro::test
