#pragma once

#include "platform/DefaultsRecords.h"

#include <QList>
#include <QString>

namespace tavro {

// A list of records kept as one value under a defaults key. It writes exactly the list
// it is given; order and caps belong to the caller.
template <typename T>
class DefaultsListStore {
public:
    DefaultsListStore(Defaults &defaults, QString defaultsKey)
        : m_defaults(defaults)
        , m_defaultsKey(std::move(defaultsKey))
    {
    }

    const QString &defaultsKey() const { return m_defaultsKey; }

    // Empty when nothing readable is stored (an unreadable value is set aside first).
    QList<T> load() const { return records::loadList<T>(m_defaults, m_defaultsKey, T::fromJson).items; }

    void save(const QList<T> &entries)
    {
        records::saveList(m_defaults, m_defaultsKey, entries, [](const T &e) { return e.toJson(); });
    }

private:
    Defaults &m_defaults;
    const QString m_defaultsKey;
};

} // namespace tavro
