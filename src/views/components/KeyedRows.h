#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tavro {

Q_DECLARE_LOGGING_CATEGORY(lcViewRows)

// One row widget per record in a box layout, keyed by the record's identity: a sync keeps
// the rows of keys that stay (moving them into the new order), updates a row only when its
// record changed, makes rows for new keys and removes the rest. Removed rows are deleted
// later, so a row may remove itself from its own button's handler.
template <class Item, class Key, class Row>
class KeyedRows {
public:
    using KeyOf = std::function<Key(const Item &)>;
    using Make = std::function<Row *(const Item &)>;
    using Update = std::function<void(Row *, const Item &)>;

    // Rows go into `layout` from `firstIndex` on, before anything the layout holds after them.
    KeyedRows(QBoxLayout *layout, KeyOf keyOf, Make make, Update update, int firstIndex = 0)
        : m_layout(layout), m_keyOf(std::move(keyOf)), m_make(std::move(make)), m_update(std::move(update)),
          m_first(firstIndex)
    {
    }

    void sync(const QList<Item> &items)
    {
        if (!m_layout)
            return;
        QHash<Key, Entry> kept;
        QList<Key> order;
        QList<Row *> made;
        for (const Item &item : items) {
            const Key key = m_keyOf(item);
            if (kept.contains(key)) {
                qCWarning(lcViewRows) << "a list holds one identity twice; showing the first";
                continue;
            }
            Entry entry;
            if (auto it = m_rows.find(key); it != m_rows.end() && it->row) {
                entry = *it;
                m_rows.erase(it);
                if (!(entry.item == item)) {
                    entry.item = item;
                    m_update(entry.row.data(), item);
                }
            } else {
                entry.item = item;
                entry.row = m_make(item);
                made.append(entry.row.data());
            }
            kept.insert(key, entry);
            order.append(key);
        }
        for (Entry &gone : m_rows) {
            if (!gone.row)
                continue;
            m_layout->removeWidget(gone.row.data());
            gone.row->hide();
            gone.row->deleteLater();
        }
        m_rows = std::move(kept);
        m_order = std::move(order);
        for (int i = 0; i < m_order.size(); ++i) {
            Row *row = m_rows.value(m_order[i]).row.data();
            QLayoutItem *at = m_layout->itemAt(m_first + i);
            if (at && at->widget() == row)
                continue;
            m_layout->removeWidget(row);
            m_layout->insertWidget(m_first + i, row);
            // A kept row keeps whatever visibility its updates gave it.
            if (made.contains(row))
                row->show();
        }
    }

    Row *row(const Key &key) const { return m_rows.value(key).row.data(); }
    QList<Key> keys() const { return m_order; }
    int count() const { return int(m_order.size()); }

private:
    struct Entry {
        QPointer<Row> row;
        Item item;
    };

    QPointer<QBoxLayout> m_layout;
    KeyOf m_keyOf;
    Make m_make;
    Update m_update;
    int m_first;
    QHash<Key, Entry> m_rows;
    QList<Key> m_order;
};

} // namespace tavro
