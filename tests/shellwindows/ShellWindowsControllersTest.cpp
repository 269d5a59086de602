/*
 * Steps the cursor overlay and the floating icon by hand and compares their panels with the pure
 * placement formulas. A fake shell records what each window was asked to be, and the harness
 * supplies the model, the pointer, the screens and the clock, so rest and click intervals pass
 * without real waiting. Placement uses points with y growing upwards, while a widget's pos() is
 * its top-left corner with y growing down; qtTopLeft converts before the two are compared.
 */
#include "windows/CursorOverlayWindowController.h"
#include "windows/FloatingTavroWindowController.h"
#include "windows/ShellPlacement.h"
#include "windows/ShellWindowGeometry.h"

#include "support/FakeShellWindows.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QLineF>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;
using tavro::test::ModelProbe;

namespace {

TEST(CursorOverlay, FollowsTheModelAndRefreshesOnlyWhileTheCursorShows)
{
    test::ModelHarness h;
    AppModel &model = h.start();
    test::FakeShellWindows shell;
    CursorOverlayWindowController overlay(model, shell);

    EXPECT_FALSE(overlay.panel()->isVisible()) << "nothing shows before show()";
    overlay.show();
    EXPECT_FALSE(overlay.panel()->isVisible()) << "no assistant cursor, nothing drawn";
    EXPECT_FALSE(overlay.isRefreshing()) << "an idle assistant runs no timer";
    ASSERT_EQ(shell.windows.size(), 1);
    EXPECT_TRUE(shell.windows[0].floating);
    EXPECT_TRUE(shell.windows[0].inputTransparent) << "clicks pass through to what lies below";
    EXPECT_FALSE(shell.windows[0].shape.isEmpty()) << "without a compositor the window is cut to the glyph";

    // There is no sync() here: the change in the model must itself show the panel and start the
    // refresh. The later move of the visible cursor is checked after a sync().
    ModelProbe::setAICursor(model, true, {400, 300});
    EXPECT_TRUE(overlay.panel()->isVisible()) << "shows at once, not a tick later";
    EXPECT_TRUE(overlay.isRefreshing());
    EXPECT_EQ(overlay.panel()->pos(), shellgeometry::qtTopLeft(placement::overlay::frame({400, 300})));

    ModelProbe::setAICursor(model, true, {420, 310});
    overlay.sync();
    EXPECT_EQ(overlay.panel()->pos(), shellgeometry::qtTopLeft(placement::overlay::frame({420, 310})));

    ModelProbe::setAICursor(model, false, {420, 310});
    EXPECT_FALSE(overlay.panel()->isVisible());
    EXPECT_FALSE(overlay.isRefreshing());
}

TEST(CursorOverlay, TheGlyphTipSitsThreeRightAndThirtyTwoAboveThePosition)
{
    // The panel's origin is its bottom-left corner in screen points; the tip is (3, 2)
    // from its top-left corner.
    const QPointF position{100, 200};
    // Position (100, 200) gives a 34 x 34 frame and a tip at (103, 232), since 200 + 34 - 2 = 232.
    const QRectF frame = placement::overlay::frame(position);
    EXPECT_EQ(placement::overlay::glyphTip(position), QPointF(frame.x() + 3, frame.y() + frame.height() - 2));
}

struct IconFixture : ::testing::Test {
    test::ModelHarness h;
    test::FakeShellWindows shell;
    QList<QRectF> clicks;
    QList<QRectF> doubleClicks;
    // Declared last so that the icon is destroyed before the harness and the shell it was built
    // with.
    std::unique_ptr<FloatingTavroWindowController> icon;

    void SetUp() override
    {
        AppModel &model = h.start();
        icon = std::make_unique<FloatingTavroWindowController>(
            model, h.screens, shell, h.clock, [this](QRectF f) { clicks.append(f); },
            [this](QRectF f) { doubleClicks.append(f); });
    }
};

TEST_F(IconFixture, RestsNearThePointerAndEasesAfterItWhenItMovesAway)
{
    icon->setCurrentOrigin({500, 500});
    h.screens.mouse = {560, 560}; // about 34 points from the centre
    icon->updatePosition();
    EXPECT_EQ(icon->currentOrigin(), QPointF(500, 500)) << "the user can reach a resting icon";

    h.screens.all = {{QRectF(0, 0, 2560, 1440), QRectF(0, 0, 2560, 1415)}};
    h.screens.mouse = {1000, 500};
    icon->updatePosition();
    EXPECT_NEAR(icon->currentOrigin().x(), 537.94, 1e-9);
    EXPECT_NEAR(icon->currentOrigin().y(), 493.98, 1e-9);
    EXPECT_EQ(icon->panel()->pos(), shellgeometry::qtTopLeft(placement::icon::frame(icon->currentOrigin())));
}

TEST_F(IconFixture, StaysEightyPointsShortOfTheTopRightOfTheVisibleFrame)
{
    // Screen 1280 x 800 with 776 visible: the origin stops at 1280 - 80 and 776 - 80.
    icon->setCurrentOrigin({1100, 600});
    h.screens.mouse = {1279, 799};
    // The icon comes to rest before the corner: at (1200, 696) its centre (1236, 732) would be
    // about 80 points from the pointer, well inside the rest distance of 120. So the loop is
    // followed by upper bounds, and the exact corner is asked of clampedOrigin().
    for (int i = 0; i < 200; ++i)
        icon->updatePosition();
    EXPECT_LE(icon->currentOrigin().x(), 1200.0);
    EXPECT_LE(icon->currentOrigin().y(), 696.0);
    EXPECT_EQ(icon->clampedOrigin({5000, 5000}), QPointF(1200, 696));
}

TEST_F(IconFixture, SlowsItsPollOnlyOnceThePointerAndTheIconHaveRested)
{
    using C = FloatingTavroWindowController;
    icon->startFollowingCursor();
    EXPECT_EQ(icon->pollIntervalMs(), C::followIntervalMs);
    // Plays one timer tick. The clock moves on first, because updatePosition() measures the rest
    // time against it.
    const auto step = [&](int times = 1) {
        for (int i = 0; i < times; ++i) {
            h.clock.advance(std::chrono::milliseconds(C::followIntervalMs));
            icon->updatePosition();
        }
    };

    // The pointer rests near the icon: the follow rate holds until the rest time is over.
    icon->setCurrentOrigin({500, 500});
    h.screens.mouse = {560, 560};
    // This step notices the new pointer position and starts the rest period. The division below
    // rounds down, so one step fewer than the quotient stays under the rest time, and two more
    // exceed it whatever the remainder.
    step();
    step(C::restAfterMs / C::followIntervalMs - 1);
    EXPECT_EQ(icon->pollIntervalMs(), C::followIntervalMs) << "not yet rested long enough";
    step(2);
    EXPECT_EQ(icon->pollIntervalMs(), C::restingIntervalMs);
    EXPECT_EQ(icon->currentOrigin(), QPointF(500, 500));

    // A pointer that moves, even within the rest distance, returns to the follow rate at once.
    h.screens.mouse = {561, 560};
    // At the slow rate the next tick comes a whole resting interval later.
    h.clock.advance(std::chrono::milliseconds(C::restingIntervalMs));
    icon->updatePosition();
    EXPECT_EQ(icon->pollIntervalMs(), C::followIntervalMs);
    EXPECT_EQ(icon->currentOrigin(), QPointF(500, 500));

    // The pointer jumps away and stops: the icon eases after it at the follow rate with the
    // unchanged step, and the poll slows only after the icon has arrived and rested.
    h.screens.mouse = {1000, 500};
    step();
    EXPECT_NEAR(icon->currentOrigin().x(), 537.94, 1e-9);
    EXPECT_NEAR(icon->currentOrigin().y(), 493.98, 1e-9);
    int steps = 1;
    QPointF before;
    // Runs until a tick leaves the origin unchanged. The pointer stands still throughout, so the
    // rest time must count from the icon's last move and not just from the pointer's. The limit of
    // 1000 ends the loop if the icon does not settle.
    do {
        before = icon->currentOrigin();
        step();
        ++steps;
        if (icon->currentOrigin() != before) {
            EXPECT_EQ(icon->pollIntervalMs(), C::followIntervalMs) << "after " << steps << " steps";
        }
    } while (icon->currentOrigin() != before && steps < 1000);
    EXPECT_LE(QLineF(icon->currentOrigin() + QPointF(36, 36), h.screens.mouse).length(),
              placement::icon::restDistance);
    // One step more than the rounded-down quotient is sure to pass the rest time.
    step(C::restAfterMs / C::followIntervalMs + 1);
    EXPECT_EQ(icon->pollIntervalMs(), C::restingIntervalMs);

    // A restart follows at the full rate again.
    icon->startFollowingCursor();
    EXPECT_EQ(icon->pollIntervalMs(), C::followIntervalMs);
}

TEST_F(IconFixture, ClickCountDecidesBetweenClickAndDoubleClick)
{
    icon->setCurrentOrigin({200, 200});
    const QPointF at = icon->panel()->mapToGlobal(QPointF(36, 36));
    // Presses 100 ms apart form one series: the first is a click, the second and third are double
    // clicks.
    icon->press(at);
    h.clock.advance(100ms);
    icon->press(at);
    h.clock.advance(100ms);
    icon->press(at);
    EXPECT_EQ(clicks.size(), 1) << "a double click runs the click first";
    EXPECT_EQ(doubleClicks.size(), 2) << "a triple click runs the double click twice";
    EXPECT_EQ(clicks.value(0), QRectF(200, 200, 72, 72)) << "the action gets the icon's frame";

    h.clock.advance(5s);
    icon->press(at);
    EXPECT_EQ(clicks.size(), 2) << "a press after the interval starts a new series";
}

} // namespace
