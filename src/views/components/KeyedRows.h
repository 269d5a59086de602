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

namespace keyed {

// Of the widgets kept from the last order (`before[i]` is widget i's place there, -1 for a
// widget made now), which stay where they are: the longest run of them already in order.
// Every other kept widget moves, so the widgets moved are as few as can be.
QList<bool> staying(const QList<qsizetype> &before);

// Hides a widget whose record went and deletes it later: it may be running its own handler.
void dispose(QWidget *widget);

// One widget per record, keyed by the record's identity: matching a new list keeps the
// widgets of keys that stay, updates one only when its record changed, makes widgets for
// new keys and hands back those whose keys went.
template <class Item, class Key, class W>
class Widgets {
public:
    using KeyOf = std::function<Key(const Item &)>;
    using Make = std::function<W *(const Item &)>;
    using Update = std::function<void(W *, const Item &)>;

    struct Slot {
        W *widget;
        qsizetype before; // its place in the last order, -1 when made now
    };

    Widgets(KeyOf keyOf, Make make, Update update)
        : m_keyOf(std::move(keyOf)), m_make(std::move(make)), m_update(std::move(update))
    {
    }

    // The widgets in the new order; `gone` receives those of keys no longer listed. The
    // entries are matched in place, so a list that changed by one row costs one row's work
    // besides a look-up per record.
    QList<Slot> match(const QList<Item> &items, QList<W *> &gone)
    {
        ++m_generation;
        QList<Key> order;
        order.reserve(items.size());
        QList<Slot> placed;
        placed.reserve(items.size());
        for (const Item &item : items) {
            const Key key = m_keyOf(item);
            auto it = m_entries.find(key);
            if (it != m_entries.end() && it->seen == m_generation) {
                qCWarning(lcViewRows) << "a list holds one identity twice; showing the first";
                continue;
            }
            qsizetype before = -1;
            if (it != m_entries.end() && it->widget) {
                before = it->index;
                if (!(it->item == item)) {
                    it->item = item;
                    m_update(it->widget.data(), item);
                }
            } else {
                W *made = m_make(item);
                if (it == m_entries.end())
                    it = m_entries.insert(key, Entry{.widget = made, .item = item});
                else
                    *it = Entry{.widget = made, .item = item};
            }
            it->index = order.size();
            it->seen = m_generation;
            placed.append({it->widget.data(), before});
            order.append(key);
        }
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->seen == m_generation) {
                ++it;
                continue;
            }
            if (it->widget)
                gone.append(it->widget.data());
            it = m_entries.erase(it);
        }
        m_order = std::move(order);
        return placed;
    }

    W *widget(const Key &key) const { return m_entries.value(key).widget.data(); }
    W *at(qsizetype index) const
    {
        return index >= 0 && index < m_order.size() ? widget(m_order[index]) : nullptr;
    }
    QList<Key> keys() const { return m_order; }
    int count() const { return int(m_order.size()); }

private:
    struct Entry {
        QPointer<W> widget;
        Item item;
        qsizetype index = -1;
        quint64 seen = 0; // the match that last listed it
    };

    KeyOf m_keyOf;
    Make m_make;
    Update m_update;
    QHash<Key, Entry> m_entries;
    QList<Key> m_order;
    quint64 m_generation = 0;
};

} // namespace keyed

// One row widget per record in a box layout, keyed by the record's identity: a sync keeps
// the rows of keys that stay, updates a row only when its record changed, makes rows for
// new keys and removes the rest. Only rows out of order move: a record added at the top
// inserts one row, one dropped at the bottom removes one, and every other row stays in
// the layout as it was. Removed rows are deleted later, so a row may remove itself from
// its own button's handler.
template <class Item, class Key, class Row>
class KeyedRows {
public:
    using KeyOf = typename keyed::Widgets<Item, Key, Row>::KeyOf;
    using Make = typename keyed::Widgets<Item, Key, Row>::Make;
    using Update = typename keyed::Widgets<Item, Key, Row>::Update;

    // Rows go into `layout` from `firstIndex` on, before anything the layout holds after them.
    KeyedRows(QBoxLayout *layout, KeyOf keyOf, Make make, Update update, int firstIndex = 0)
        : m_layout(layout), m_rows(std::move(keyOf), std::move(make), std::move(update)), m_first(firstIndex)
    {
    }

    void sync(const QList<Item> &items)
    {
        if (!m_layout)
            return;
        QList<Row *> gone;
        const auto placed = m_rows.match(items, gone);
        for (Row *row : gone) {
            m_layout->removeWidget(row);
            keyed::dispose(row);
        }
        QList<qsizetype> before;
        before.reserve(placed.size());
        for (const auto &one : placed)
            before.append(one.before);
        const QList<bool> stays = keyed::staying(before);
        // What is left in the layout are the rows that stay, in order; the others go in
        // between them, from the top down.
        for (qsizetype i = 0; i < placed.size(); ++i)
            if (!stays[i] && placed[i].before >= 0)
                m_layout->removeWidget(placed[i].widget);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            if (stays[i])
                continue;
            m_layout->insertWidget(m_first + int(i), placed[i].widget);
            // A kept row keeps whatever visibility its updates gave it.
            if (placed[i].before < 0)
                placed[i].widget->show();
        }
    }

    Row *row(const Key &key) const { return m_rows.widget(key); }
    QList<Key> keys() const { return m_rows.keys(); }
    int count() const { return m_rows.count(); }

private:
    QPointer<QBoxLayout> m_layout;
    keyed::Widgets<Item, Key, Row> m_rows;
    int m_first;
};

} // namespace tavro
