/*
 * Syncs lists of records into a layout and checks that a record whose key stays keeps its widget,
 * a new key gets a new one and a dropped key loses its own. The row tests share a fixture whose
 * callbacks count the labels made and updated. Typically a first sync sets the start state, a
 * second one applies the change, and the widgets, layout items and counters are compared. The grid
 * test does the same with tiles. Removed widgets are deleted through posted events, so a test that
 * depends on their end delivers those events by hand.
 */
#include "views/components/AdaptiveGridLayout.h"
#include "views/components/KeyedGrid.h"
#include "views/components/KeyedRows.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

struct Record {
    int id = 0;
    QString text;
    // Compares the text as well as the id, so {2, b} and {2, b2} share a key and still differ,
    // which is the case that calls for an update.
    bool operator==(const Record &) const = default;
};

class Rows : public ::testing::Test {
protected:
    Rows()
        : layout(new QVBoxLayout(&host)),
          rows(
              layout, [](const Record &r) { return r.id; },
              [this](const Record &r) {
                  ++made;
                  auto *label = new QLabel(r.text);
                  // The host owns the label from the start, so a label that no sync removes is
                  // freed with the fixture.
                  label->setParent(&host);
                  return label;
              },
              [this](QLabel *label, const Record &r) {
                  ++updated;
                  label->setText(r.text);
              },
              1)
    {
        // The header takes index 0 and the stretch the end. The 1 passed to rows above puts the
        // first row between them.
        layout->addWidget(new QLabel(u"header"_s));
        layout->addStretch(1);
    }

    QStringList shown() const
    {
        // An item without a label is skipped, so the stretch leaves no entry, while the header, a
        // label too, comes first in the result.
        QStringList texts;
        for (int i = 0; i < layout->count(); ++i)
            if (auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget()))
                texts.append(label->text());
        return texts;
    }

    // Each row's item in the layout: a row moved is taken out and put back in a new item.
    QHash<int, QLayoutItem *> layoutItems() const
    {
        // These pointers are for comparing only: a sync that moves a row may free the item it had
        // before.
        QHash<int, QLayoutItem *> items;
        for (int key : rows.keys())
            items.insert(key, layout->itemAt(layout->indexOf(rows.row(key))));
        return items;
    }

    // The order of these members matters: the layout is built on the host and rows takes the
    // layout, so each must be initialised before the next.
    QWidget host;
    QVBoxLayout *layout;
    KeyedRows<Record, int, QLabel> rows;
    int made = 0;
    int updated = 0;
};

TEST_F(Rows, KeepsRowsOfKeptRecordsAndTouchesOnlyChangedOnes)
{
    rows.sync({{1, u"a"_s}, {2, u"b"_s}, {3, u"c"_s}});
    EXPECT_EQ(shown(), (QStringList{u"header"_s, u"a"_s, u"b"_s, u"c"_s}));
    // Keeping the pointer shows that the same label survives; a fresh label with the right text
    // would pass a check of the texts alone.
    QLabel *second = rows.row(2);
    EXPECT_EQ(made, 3);

    rows.sync({{1, u"a"_s}, {2, u"b2"_s}, {3, u"c"_s}});
    EXPECT_EQ(made, 3);
    EXPECT_EQ(updated, 1) << "only the changed record's row is updated";
    EXPECT_EQ(rows.row(2), second);
    EXPECT_EQ(shown(), (QStringList{u"header"_s, u"a"_s, u"b2"_s, u"c"_s}));
}

TEST_F(Rows, FollowsNewOrderAddsAndRemoves)
{
    rows.sync({{1, u"a"_s}, {2, u"b"_s}, {3, u"c"_s}});
    // A QPointer becomes null when its label is destroyed, so the deletion can be seen without
    // touching a dangling pointer.
    QPointer<QLabel> first = rows.row(1);
    QLabel *third = rows.row(3);
    // One sync has to do everything here: key 1 goes, key 4 is new, and 3 now stands before 2.
    rows.sync({{3, u"c"_s}, {4, u"d"_s}, {2, u"b"_s}});
    EXPECT_EQ(shown(), (QStringList{u"header"_s, u"c"_s, u"d"_s, u"b"_s}));
    EXPECT_EQ(rows.row(3), third);
    EXPECT_EQ(rows.row(1), nullptr);
    EXPECT_EQ(rows.keys(), (QList<int>{3, 4, 2}));
    // No event loop runs in the test, so the posted deletion is delivered by hand before the
    // pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the removed row is deleted";

    rows.sync({});
    EXPECT_EQ(shown(), (QStringList{u"header"_s}));
    EXPECT_EQ(rows.count(), 0);
}

// The text depends on the id alone (3 gives r3), so a kept id comes with an equal record and only
// order and membership change.
QList<Record> records(const QList<int> &ids)
{
    QList<Record> list;
    for (int id : ids)
        list.append({id, u"r%1"_s.arg(id)});
    return list;
}

// Must build the same texts as records(), because the labels shown are compared with this list.
QStringList texts(const QList<int> &ids)
{
    QStringList list;
    for (int id : ids)
        list.append(u"r%1"_s.arg(id));
    return list;
}

TEST_F(Rows, OnlyRowsOutOfOrderMoveInTheLayout)
{
    // The fewest moves are the kept rows less the longest subsequence still in rising order. For
    // {5, 2, 3, 4, 1} rows 2, 3 and 4 can stay, so 5 - 3 = 2 move; reversed, only one can stay and
    // 4 move. New rows do not count as moved.
    const QList<int> start{1, 2, 3, 4, 5};
    const struct {
        const char *name;
        QList<int> next;
        int moved; // the fewest rows that can move for that order
    } cases[] = {
        {"one added at the top", {0, 1, 2, 3, 4, 5}, 0},
        {"one added at the bottom", {1, 2, 3, 4, 5, 6}, 0},
        {"the top one removed", {2, 3, 4, 5}, 0},
        {"the bottom one removed", {1, 2, 3, 4}, 0},
        {"shifted by one: a new top, the bottom dropped", {0, 1, 2, 3, 4}, 0},
        {"new and removed ones in between", {6, 1, 3, 7, 5}, 0},
        {"the third promoted to the top", {3, 1, 2, 4, 5}, 1},
        {"the first sent to the bottom", {2, 3, 4, 5, 1}, 1},
        {"the ends swapped", {5, 2, 3, 4, 1}, 2},
        {"a new top and the first sent down", {0, 2, 3, 1, 4, 5}, 1},
        {"reversed", {5, 4, 3, 2, 1}, 4},
        {"emptied", {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one set of rows, so each first goes back to 1 to 5 from whatever the
        // last case left.
        rows.sync(records(start));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QHash<int, QLayoutItem *> before = layoutItems();
        QHash<int, QLabel *> widgets;
        for (int key : start)
            widgets.insert(key, rows.row(key));
        // Read after the sync that restores the start, so labels made for that are not counted as
        // added by the case.
        const int madeBefore = made;

        rows.sync(records(c.next));
        EXPECT_EQ(shown(), QStringList{u"header"_s} + texts(c.next));
        EXPECT_EQ(rows.keys(), c.next);
        EXPECT_NE(layout->itemAt(layout->count() - 1)->spacerItem(), nullptr) << "what follows the rows stays last";
        const QHash<int, QLayoutItem *> after = layoutItems();
        int moved = 0;
        int added = 0;
        for (int key : c.next) {
            // A new key has no entry in the earlier maps; it is counted here and checked against
            // the number of labels made.
            if (!start.contains(key)) {
                ++added;
                continue;
            }
            EXPECT_EQ(rows.row(key), widgets[key]) << "row " << key << " is kept";
            moved += after[key] != before[key] ? 1 : 0;
        }
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(made - madeBefore, added);
    }
}

TEST(KeyedGrid, KeepsTheTilesOfKeptRecordsInListOrder)
{
    QWidget host;
    auto *grid = new AdaptiveGridLayout(40, std::nullopt, 4, 4, &host);
    int made = 0;
    KeyedGrid<Record, int, QLabel> tiles(
        grid, [](const Record &r) { return r.id; },
        [&](const Record &r) {
            ++made;
            return new QLabel(r.text, &host);
        },
        [](QLabel *label, const Record &r) { label->setText(r.text); });
    const QList<int> start{1, 2, 3, 4};
    const struct {
        const char *name;
        QList<int> next;
    } cases[] = {
        {"one added at the end", {1, 2, 3, 4, 5}},
        {"one added at the start", {0, 1, 2, 3, 4}},
        {"one removed in the middle", {1, 2, 4}},
        {"reordered", {4, 2, 1, 3}},
        {"new and removed ones", {6, 3, 1}},
        {"emptied", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tiles.sync(records(start));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Tiles are looked up by position, so start[i] is the key of tile i only because the sync
        // above has just put them in that order.
        QHash<int, QLabel *> before;
        for (int i = 0; i < tiles.count(); ++i)
            before.insert(start[i], tiles.tile(i));
        const int madeBefore = made;

        tiles.sync(records(c.next));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // These two stop the test on a mismatch, because the loop below reads tiles and grid items
        // by position and would follow a missing one.
        ASSERT_EQ(tiles.count(), c.next.size());
        ASSERT_EQ(grid->count(), c.next.size()) << "the grid holds the tiles and nothing else";
        int added = 0;
        for (int i = 0; i < c.next.size(); ++i) {
            const int key = c.next[i];
            EXPECT_EQ(grid->itemAt(i)->widget(), tiles.tile(i)) << "the grid places the tiles in list order";
            EXPECT_EQ(tiles.tile(i)->text(), u"r%1"_s.arg(key));
            if (before.contains(key))
                EXPECT_EQ(tiles.tile(i), before[key]) << "tile " << key << " is kept";
            else
                ++added;
        }
        EXPECT_EQ(made - madeBefore, added);
    }
}

TEST_F(Rows, SameKeyTwiceShowsOneRow)
{
    // The first record with a key wins: the label shows a, and the second text is dropped.
    rows.sync({{1, u"a"_s}, {1, u"again"_s}});
    EXPECT_EQ(shown(), (QStringList{u"header"_s, u"a"_s}));
}

TEST(KeyedRows, ARowMayRemoveItselfFromItsOwnHandler)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QList<Record> records{{1, u"one"_s}, {2, u"two"_s}};
    // Declared before rows and filled after it, because the click handler needs refresh and
    // refresh needs rows. The handler captures it by reference and so sees the later assignment.
    std::function<void()> refresh;
    KeyedRows<Record, int, QPushButton> rows(
        layout, [](const Record &r) { return r.id; },
        [&](const Record &r) {
            auto *button = new QPushButton(r.text, &host);
            // Copied because the record is only a reference handed to this callback, while the
            // handler runs much later.
            const int id = r.id;
            QObject::connect(button, &QPushButton::clicked, [&, id] {
                records.removeIf([id](const Record &x) { return x.id == id; });
                refresh();
                // The handler still runs inside the row it removed.
            });
            return button;
        },
        [](QPushButton *b, const Record &r) { b->setText(r.text); });
    refresh = [&] { rows.sync(records); };
    refresh();
    // The click removes record 1 and syncs while the button's own handler is still on the stack.
    // Were the button deleted at once, the rest of click() would run in a destroyed object.
    rows.row(1)->click();
    EXPECT_EQ(rows.keys(), QList<int>{2});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // This layout has neither header nor stretch, so the one item left is the button of record 2.
    EXPECT_EQ(layout->count(), 1);
}

} // namespace
