/*
 * Checks the arithmetic of a grid layout that fits as many equal columns as its minimum width
 * allows, then places its items row by row. The column counts and widths are queried directly for
 * a given width, while positions are read back from the items after setGeometry.
 */
#include "views/components/AdaptiveGridLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace tavro;

namespace {

// Its size hint fixes the height, which lets the tests predict each row's height exactly.
class FixedHeight : public QWidget {
public:
    explicit FixedHeight(int h) : m_h(h) {}
    QSize sizeHint() const override { return {50, m_h}; }

private:
    int m_h;
};

TEST(AdaptiveGrid, AsManyColumnsAsFitTheMinimum)
{
    AdaptiveGridLayout grid(160, std::nullopt, 8, 8);
    // The count is (width + 8) / (160 + 8) rounded down, as n columns need n - 1 gaps: 327 gives
    // 335 / 168 = 1 and 328 gives 336 / 168 = 2. At 500, three columns share 500 - 16 = 484, which
    // is 161 each after rounding down.
    const struct {
        int width;
        int columns;
        int columnWidth;
    } cases[] = {
        {100, 1, 100}, // narrower than one column still gets one
        {160, 1, 160},
        {327, 1, 327},
        {328, 2, 160},
        {500, 3, 161},
        {1000, 6, 160},
        {1001, 6, 160},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(grid.columnCount(c.width), c.columns) << c.width;
        EXPECT_EQ(grid.columnWidth(c.width), c.columnWidth) << c.width;
    }
}

TEST(AdaptiveGrid, MaximumWidthCapsColumnsAndAlignsThem)
{
    QWidget host;
    auto *grid = new AdaptiveGridLayout(132, 190, 10, 10, &host);
    for (int i = 0; i < 3; ++i)
        grid->addWidget(new FixedHeight(40));
    EXPECT_EQ(grid->columnCount(600), 4);
    EXPECT_EQ(grid->columnWidth(600), 142);
    EXPECT_EQ(grid->columnCount(300), 2);
    EXPECT_EQ(grid->columnWidth(300), 145);
    EXPECT_EQ(grid->columnWidth(200), 190) << "one column, capped";

    grid->setGeometry(QRect(0, 0, 200, 200));
    EXPECT_EQ(grid->itemAt(0)->geometry().x(), 0) << "leading by default";
    grid->setGridAlignment(Qt::AlignHCenter);
    grid->setGeometry(QRect(0, 0, 200, 200));
    // The single column is capped at 190 of 200, and centring splits the 10 left over.
    EXPECT_EQ(grid->itemAt(0)->geometry().x(), 5);
}

TEST(AdaptiveGrid, FillsRowByRowAtTheTopOfEachRow)
{
    QWidget host;
    auto *grid = new AdaptiveGridLayout(100, std::nullopt, 10, 6, &host);
    const int heights[] = {30, 50, 20, 40, 10};
    for (int h : heights)
        grid->addWidget(new FixedHeight(h));
    // A hidden item takes no cell. If counted, it would land in the second row and raise the total
    // to 50 + 6 + 99.
    auto *hidden = new FixedHeight(99);
    grid->addWidget(hidden);
    hidden->hide();

    // 320 points: three columns of 100.
    grid->setGeometry(QRect(0, 0, 320, 500));
    // The tallest item sets the row height, so the second row starts at 50 + 6 = 56. Shorter items
    // keep their own height instead of being stretched.
    const QRect expected[] = {{0, 0, 100, 30}, {110, 0, 100, 50}, {220, 0, 100, 20}, {0, 56, 100, 40}, {110, 56, 100, 10}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(grid->itemAt(i)->geometry(), expected[i]) << i;
    EXPECT_EQ(grid->heightForWidth(320), 96);
    EXPECT_EQ(grid->heightForWidth(100), 30 + 50 + 20 + 40 + 10 + 4 * 6) << "one column";
}

} // namespace
