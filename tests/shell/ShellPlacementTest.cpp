/*
 * Checks the placement arithmetic with plain points and rectangles, without opening a window. The
 * y axis grows upwards, so a menu bar shortens a visible frame at its top and a Dock raises its
 * bottom. The icon tests go from the clamp through a single easing step to a whole chase made of
 * repeated steps. Expected values are literal numbers, so a changed constant in the formulas shows
 * up here.
 */
#include "windows/ShellPlacement.h"

#include <QList>

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::placement;

namespace {

// The placement functions are given lists of this local type, so they have to be generic and can
// rely on no more than these two members.
struct Screen {
    QRectF frame;
    QRectF visibleFrame;
};

// A 1440 x 900 main screen with a 25-point menu bar, and a taller screen to its right.
const Screen mainScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
const Screen rightScreen{{1440, 0, 1920, 1080}, {1440, 40, 1920, 1040}};
const QList<Screen> twoScreens{mainScreen, rightScreen};
const QList<Screen> noScreens;

void expectPoint(QPointF actual, QPointF expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

TEST(IconPlacement, ClampKeepsEightPointsInsideTheVisibleFrameOfThePointersScreen)
{
    struct Case {
        const char *what;
        QPointF proposed;
        QPointF pointer;
        QList<Screen> screens;
        QPointF expected;
    };
    // The icon is 72 points wide with a margin of 8, so its origin ranges from the low edge + 8 to
    // the high edge - 80. On the main screen that is 8 to 1360 for x and 8 to 795 (875 - 80) for
    // y. The right screen's top is 40 + 1040 = 1080, which gives 1000.
    const Case cases[] = {
        {"inside: unchanged", {500, 400}, {500, 400}, twoScreens, {500, 400}},
        {"past the bottom-left corner", {-50, -50}, {10, 10}, twoScreens, {8, 8}},
        // The far side stays 8 inside: the origin stops 80 short of the right and top edges.
        {"past the top-right corner", {5000, 5000}, {1000, 500}, twoScreens, {1360, 795}},
        {"pointer on the right screen pulls the icon onto it", {500, 500}, {2000, 500}, twoScreens, {1448, 500}},
        {"right screen's top edge", {2000, 5000}, {2000, 500}, twoScreens, {2000, 1000}},
        {"pointer on no screen: the main one", {5000, 5000}, {-300, 400}, twoScreens, {1360, 795}},
        {"no screen at all: 1440 x 900 stands in", {5000, 5000}, {10, 10}, noScreens, {1360, 820}},
        {"no screen at all, low side", {-5, -5}, {10, 10}, noScreens, {8, 8}},
        // Too little room for the icon and its margins: the upper bound decides.
        {"narrow area", {20, 20}, {10, 10}, {Screen{{0, 0, 50, 60}, {0, 0, 50, 60}}}, {-30, -20}},
    };
    for (const Case &c : cases)
        expectPoint(icon::clampedOrigin(c.proposed, c.pointer, c.screens), c.expected, c.what);
}

TEST(IconPlacement, PointerBelongsToTheScreenWhoseEdgeItsPixelStartsAt)
{
    const Screen below{{0, -1080, 1920, 1080}, {0, -1080, 1920, 1080}};
    const QList<Screen> stacked{mainScreen, below};
    // A left edge belongs to its own screen, so x = 1440 is already the right one. Vertically the
    // top edge counts: y = 0 falls to the screen below, and y = 900 is still the main screen.
    EXPECT_EQ(visibleFrameUnderPointer(QPointF(1440, 300), twoScreens), rightScreen.visibleFrame);
    EXPECT_EQ(visibleFrameUnderPointer(QPointF(1439, 300), twoScreens), mainScreen.visibleFrame);
    EXPECT_EQ(visibleFrameUnderPointer(QPointF(300, 0), stacked), below.visibleFrame);
    EXPECT_EQ(visibleFrameUnderPointer(QPointF(300, 900), stacked), mainScreen.visibleFrame);
    EXPECT_EQ(visibleFrameUnderPointer(QPointF(300, 300), noScreens), noScreenFrame);
}

TEST(IconPlacement, FollowStepEasesSevenPercentTowardsTheTarget)
{
    const QList<Screen> large{Screen{{0, 0, 2560, 1440}, {0, 0, 2560, 1440}}};
    // The target is the pointer plus (42, -86), here (1042, 414). Seven percent of the way there
    // is 0.07 * 542 = 37.94 and 0.07 * -86 = -6.02.
    const auto step = icon::followStep(QPointF(500, 500), QPointF(1000, 500), large);
    ASSERT_TRUE(step.has_value());
    EXPECT_NEAR(step->x(), 537.94, 1e-9);
    EXPECT_NEAR(step->y(), 493.98, 1e-9);
}

TEST(IconPlacement, IconRestsWhileThePointerIsWithin120PointsOfItsCentre)
{
    // Centre at (536, 536).
    EXPECT_FALSE(icon::followStep(QPointF(500, 500), QPointF(536, 536), twoScreens));
    EXPECT_FALSE(icon::followStep(QPointF(500, 500), QPointF(656, 536), twoScreens)); // exactly 120
    EXPECT_FALSE(icon::followStep(QPointF(500, 500), QPointF(608, 608), twoScreens)); // about 102
    EXPECT_TRUE(icon::followStep(QPointF(500, 500), QPointF(656.01, 536), twoScreens));
}

TEST(IconPlacement, IconCatchesUpWithinASecondAndStopsShortOfThePointer)
{
    const QPointF pointer(1200, 600);
    QPointF origin(100, 100);
    int ticks = 0;
    // At its target the icon's centre would be about 93 points from the pointer, inside the rest
    // distance of 120, so the chase ends by itself. The limit of 60 also stops the loop if the
    // rest rule breaks.
    while (const auto next = icon::followStep(origin, pointer, twoScreens)) {
        origin = *next;
        ASSERT_LT(++ticks, 60);
    }
    const QPointF centre = origin + QPointF(36, 36);
    EXPECT_LE(std::hypot(pointer.x() - centre.x(), pointer.y() - centre.y()), icon::restDistance);
    EXPECT_GT(ticks, 10);
}

TEST(IconPlacement, FirstPlacementIsClampedLikeEveryStep)
{
    // Pointer near the bottom: the icon's lower edge 8 above the visible frame's bottom.
    const Screen withDock{{0, 0, 1440, 900}, {0, 70, 1440, 805}};
    // Unclamped this would be (642, -46); the visible frame starts at 70, so y is raised to 78.
    expectPoint(icon::firstOrigin(QPointF(600, 40), QList<Screen>{withDock}), {642, 78}, "near the bottom");
    // Pointer at the left edge: 42 to its right.
    expectPoint(icon::firstOrigin(QPointF(0, 500), twoScreens), {42, 414}, "left edge");
}

TEST(ShellPlacement, OverlayAndMainWindowFollowTheirFormulas)
{
    EXPECT_EQ(overlay::frame(QPointF(300, 300)), QRectF(300, 300, 34, 34));
    EXPECT_EQ(overlay::glyphTip(QPointF(300, 300)), QPointF(303, 332));
    EXPECT_EQ(icon::frame(QPointF(12, 34)), QRectF(12, 34, 72, 72));
    // The second point shows the plain offset, 230 left and 700 down. The first would land at
    // (-130, -400) that way and comes out at (40, 80) instead.
    EXPECT_EQ(mainWindowOrigin(QPointF(100, 300)), QPointF(40, 80));
    EXPECT_EQ(mainWindowOrigin(QPointF(1000, 900)), QPointF(770, 200));
}

} // namespace
