#pragma once

#include "views/components/KeyedRows.h"

#include <QLayout>
#include <QPointer>

namespace tavro {

// One tile per record in a grid layout, in list order, keyed by the record's identity:
// tiles of keys that stay are kept (updated only when their record changed), new keys get
// tiles and the tiles of keys that went are removed. A grid layout places its items in
// the order they were added and has no insertion, so from the first tile out of place on
// the tiles are handed to the grid again; only the tiles themselves are never rebuilt.
template <class Item, class Key, class Tile>
class KeyedGrid {
public:
    using KeyOf = typename keyed::Widgets<Item, Key, Tile>::KeyOf;
    using Make = typename keyed::Widgets<Item, Key, Tile>::Make;
    using Update = typename keyed::Widgets<Item, Key, Tile>::Update;

    // The grid holds the tiles and nothing else.
    KeyedGrid(QLayout *grid, KeyOf keyOf, Make make, Update update)
        : m_grid(grid), m_tiles(std::move(keyOf), std::move(make), std::move(update))
    {
    }

    void sync(const QList<Item> &items)
    {
        if (!m_grid)
            return;
        QList<Tile *> gone;
        const auto placed = m_tiles.match(items, gone);
        for (Tile *tile : gone) {
            m_grid->removeWidget(tile);
            keyed::dispose(tile);
        }
        int same = 0;
        while (same < placed.size() && same < m_grid->count() && m_grid->itemAt(same)->widget() == placed[same].widget)
            ++same;
        while (QLayoutItem *item = m_grid->takeAt(same))
            delete item;
        for (qsizetype i = same; i < placed.size(); ++i)
            m_grid->addWidget(placed[i].widget);
    }

    int count() const { return m_tiles.count(); }
    Tile *tile(int index) const { return m_tiles.at(index); }

private:
    QPointer<QLayout> m_grid;
    keyed::Widgets<Item, Key, Tile> m_tiles;
};

} // namespace tavro
