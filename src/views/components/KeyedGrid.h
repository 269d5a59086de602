#pragma once

#include <QLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tavro {

// One tile per record in a grid layout, in list order. While the identities stay the
// same and in the same order, only the tiles whose record changed are updated; any other
// change of the list builds the tiles anew (the grids it serves change rarely, if ever).
template <class Item, class Key, class Tile>
class KeyedGrid {
public:
    using KeyOf = std::function<Key(const Item &)>;
    using Make = std::function<Tile *(const Item &)>;
    using Update = std::function<void(Tile *, const Item &)>;

    KeyedGrid(QLayout *grid, KeyOf keyOf, Make make, Update update)
        : m_grid(grid), m_keyOf(std::move(keyOf)), m_make(std::move(make)), m_update(std::move(update))
    {
    }

    void sync(const QList<Item> &items)
    {
        if (!m_grid)
            return;
        QList<Key> keys;
        keys.reserve(items.size());
        for (const Item &item : items)
            keys.append(m_keyOf(item));
        if (keys == m_keys) {
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (!(items[i] == m_items[i]) && m_tiles[i])
                    m_update(m_tiles[i].data(), items[i]);
            }
            m_items = items;
            return;
        }
        while (QLayoutItem *item = m_grid->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        m_tiles.clear();
        for (const Item &item : items) {
            Tile *tile = m_make(item);
            m_grid->addWidget(tile);
            m_tiles.append(QPointer<Tile>(tile));
        }
        m_keys = std::move(keys);
        m_items = items;
    }

    int count() const { return int(m_tiles.size()); }
    Tile *tile(int index) const { return index >= 0 && index < m_tiles.size() ? m_tiles[index].data() : nullptr; }

private:
    QPointer<QLayout> m_grid;
    KeyOf m_keyOf;
    Make m_make;
    Update m_update;
    QList<Key> m_keys;
    QList<Item> m_items;
    QList<QPointer<Tile>> m_tiles;
};

} // namespace tavro
