/*
 * Tests the launch readiness card in the settings: its tiles, its grid and its export button. A
 * card is built on a started model, laid out with show(), and read again after settle() once the
 * model has changed. Tiles are reached by index, in the order of the model's readiness items, so
 * index i means the same check on both sides. Export results come from a worker and are seen
 * through the harness's fake workspace and the model's status text.
 */
#include "views/components/AdaptiveGridLayout.h"
#include "views/components/ElidingLabel.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"
#include "views/tabs/settings/LaunchReadinessDetailCard.h"
#include "views/tabs/settings/LaunchReadinessRow.h"

#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/TabsTestSupport.h"

#include <QTest>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::ModelProbe;

// Adds nothing to TabTest; it names the group of tests that need a laid-out widget. The check of
// look() below is a plain TEST because it shows none.
class ReadinessDetailCard : public test::TabTest {};

// A check that changes updates its own tile; the other tiles are the same widgets as before.
TEST_F(ReadinessDetailCard, DetailCardUpdatesTilesInPlace)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    LaunchReadinessDetailCard card(m);
    show(card, 800);
    // Keeps the widget pointers, since equal contents would not reveal that a tile had been
    // rebuilt.
    QList<LaunchReadinessRow *> before;
    for (int i = 0; i < card.rowCount(); ++i)
        before.append(card.row(i));
    const QList<LaunchReadinessItem> oldItems = m.launchReadiness().items;

    ModelProbe::setProviderTestStatus(m, u"Connected."_s);
    settle();
    const QList<LaunchReadinessItem> items = m.launchReadiness().items;
    ASSERT_EQ(card.rowCount(), items.size());
    // Without a changed item the loop below would pass on a card that never updates.
    ASSERT_FALSE(items == oldItems) << "the change should move a check";
    for (int i = 0; i < card.rowCount(); ++i) {
        // value(i) yields null past the end, so a tile added by the update fails here instead of
        // reading outside the list.
        EXPECT_EQ(card.row(i), before.value(i)) << i;
        EXPECT_EQ(card.row(i)->item(), items[i]) << i;
        EXPECT_EQ(card.row(i)->symbol()->symbol(), LaunchReadinessRow::look(items[i].state).symbol) << i;
    }
}

// Fixes the symbol and colour themselves. The tile test above compares only against look(), so a
// wrong entry in look() would go unnoticed there.
TEST(LaunchReadinessRowLook, SymbolAndColourPerState)
{
    using State = ReadinessItem::State;
    const std::tuple<State, QString, NamedColor> cases[] = {
        {State::ready, u"checkmark.circle.fill"_s, NamedColor::green},
        {State::warning, u"exclamationmark.circle.fill"_s, NamedColor::orange},
        {State::actionNeeded, u"xmark.circle.fill"_s, NamedColor::red},
    };
    for (const auto &[state, symbol, color] : cases) {
        const SymbolLook look = LaunchReadinessRow::look(state);
        EXPECT_EQ(look.symbol, symbol);
        EXPECT_EQ(look.color, ViewColor(color));
    }
}

// The row shows the category's own label and cuts a long detail at its third line.
TEST_F(ReadinessDetailCard, RowShowsCategoryAndCutsALongDetail)
{
    // Forty sentences make about 1,700 characters, far more than three lines can hold at the width
    // of 260 used below.
    QString longDetail;
    for (int i = 0; i < 40; ++i)
        longDetail += u"Every word of this explanation needs room. "_s;
    const LaunchReadinessItem item{u"voice"_s, u"Voice output"_s, longDetail, ReadinessItem::State::warning,
                                   LaunchReadinessItem::Category::voice};
    LaunchReadinessRow row(item);
    show(row, 260, 200);
    EXPECT_EQ(row.titleLabel()->text(), u"Voice output"_s);
    EXPECT_EQ(row.categoryLabel()->text(), u"Voice"_s);
    const QStringList lines = row.detailLabel()->visibleLines();
    ASSERT_EQ(lines.size(), LaunchReadinessRow::kDetailLines);
    EXPECT_TRUE(lines.last().endsWith(u"\u2026"_s)) << lines.last().toStdString();

    // Reuses the same row, so a short text has to replace the cut lines and the ellipsis, and the
    // category label has to change with it.
    LaunchReadinessItem shorter = item;
    shorter.detail = u"Short."_s;
    shorter.category = LaunchReadinessItem::Category::ai;
    row.setItem(shorter);
    settle();
    EXPECT_EQ(row.detailLabel()->visibleLines(), QStringList{u"Short."_s});
    EXPECT_EQ(row.categoryLabel()->text(), u"AI"_s);
}

// As many columns as fit at 240 or more with 10 between them, one below that; the tiles
// fill row by row in the checks' order.
TEST_F(ReadinessDetailCard, GridColumnsFollowTheWidth)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    LaunchReadinessDetailCard card(m);
    // The widest case has three columns, so a fourth tile is needed to see a second row begin.
    ASSERT_GE(card.rowCount(), 4);
    const int twoColumns = 2 * LaunchReadinessDetailCard::kMinimumColumnWidth + LaunchReadinessDetailCard::kGridSpacing;
    // Narrower than a single column's minimum, yet the count must not drop to zero.
    EXPECT_EQ(card.grid()->columnCount(200), 1);
    // Each limit is tried from both sides: two columns need 2 * 240 + 10 = 490, so 489 gives one;
    // three need 3 * 240 + 2 * 10 = 740, so 739 gives two.
    const std::pair<int, int> cases[] = {{300, 1}, {twoColumns - 1, 1}, {twoColumns, 2}, {3 * 240 + 20, 3}, {3 * 240 + 19, 2}};
    for (const auto &[width, columns] : cases) {
        EXPECT_EQ(card.grid()->columnCount(width), columns) << width;
        // The card lays the grid out across its whole width.
        show(card, width, 2000);
        const int gridWidth = card.grid()->geometry().width();
        ASSERT_EQ(gridWidth, width) << width;
        const int top = card.row(0)->y();
        for (int i = 0; i < card.rowCount(); ++i) {
            const LaunchReadinessRow *r = card.row(i);
            // The first tile of the same row: with three columns, tile 4 has i % columns = 1 and
            // is compared with tile 3 for its height and with tile 1 for its left edge.
            const LaunchReadinessRow *first = card.row(i - i % columns);
            EXPECT_EQ(r->x(), card.row(i % columns)->x()) << width << " tile " << i;
            EXPECT_EQ(r->y(), first->y()) << width << " tile " << i;
            EXPECT_GE(r->width(), std::min(width, 240)) << width << " tile " << i;
            // Within a row each tile lies to the right of the one before; a tile that opens a row
            // lies below the last of the previous row. Tile 0 has no predecessor.
            if (i % columns) {
                EXPECT_GT(r->x(), card.row(i - 1)->x()) << width << " tile " << i;
            } else if (i) {
                EXPECT_GT(r->y(), card.row(i - 1)->y()) << width << " tile " << i;
            }
        }
        EXPECT_EQ(card.row(0)->y(), top);
    }
}

// Each press exports once; the line beside the button then shows what the export stored,
// a failure as well as a success.
TEST_F(ReadinessDetailCard, ExportPressRunsTheExportOnceAndShowsItsStatus)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    LaunchReadinessDetailCard card(m);
    show(card, 800);
    EXPECT_EQ(card.exportButton()->text(), u"Export Diagnostics"_s);
    EXPECT_EQ(card.exportStatusLabel()->text(), m.diagnosticsExportStatus()) << "the initial text";

    // The report is redacted on a worker; the status follows when it is written.
    card.exportButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.workspace.revealedFiles.size() == 1; }, 10000));
    settle();
    // Counted again after settling, since the wait above ends at the first file and would miss a
    // second export from the same press.
    EXPECT_EQ(h.workspace.revealedFiles.size(), 1);
    EXPECT_TRUE(m.diagnosticsExportStatus().startsWith(u"Saved diagnostics report: "_s));
    EXPECT_EQ(card.exportStatusLabel()->text(), m.diagnosticsExportStatus());

    card.exportButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.workspace.revealedFiles.size() == 2; }, 10000));
    settle();
    EXPECT_EQ(h.workspace.revealedFiles.size(), 2);

    // With no documents folder the next export has to fail. A failure reveals no file, so the wait
    // that follows watches the status text, and the count must stay at two.
    h.folders.documentsFolder.clear();
    card.exportButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m.diagnosticsExportStatus().startsWith(u"Could not export diagnostics: "_s); }, 10000));
    settle();
    EXPECT_EQ(h.workspace.revealedFiles.size(), 2);
    EXPECT_TRUE(m.diagnosticsExportStatus().startsWith(u"Could not export diagnostics: "_s));
    EXPECT_EQ(card.exportStatusLabel()->text(), m.diagnosticsExportStatus());
}

} // namespace
