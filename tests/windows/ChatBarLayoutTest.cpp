/*
 * Checks the geometry of the chat bar against worked rectangles: its height for a given content,
 * its place by the pointer or below the icon, and how it is moved clear of other areas.
 * Coordinates have y growing upwards, so a rectangle's y is its bottom edge and y plus height its
 * top. The first tests call the height and position functions on their own; later ones go through
 * frame(), which takes an anchor, a size and a list of screens, picks the screen and then places
 * the bar. The tables compare exact values, so a changed margin or gap shows up in several rows.
 */
#include "windows/ChatBarLayout.h"

#include <QList>

#include <gtest/gtest.h>


using namespace tavro;
using namespace tavro::chatbar;

namespace {

// Local to this test, so frame() has to accept any screen type with these two members. The full
// frame decides which screen is meant; the visible frame supplies the edges the bar is held
// within.
struct Screen {
    QRectF frame;
    QRectF visibleFrame;
};

// A 1440 x 900 main screen with a 25-point menu bar, and a larger one to its right.
const Screen kMain{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
// It shares the edge x = 1440 with the main screen and starts 100 higher, so tests can tell which
// screen's edges were applied.
const Screen kRight{{1440, 100, 1920, 1080}, {1440, 100, 1920, 1050}};
const QList<Screen> kNoScreens;

// The bar with nothing but its command row: 74 is also the first height in the height table.
const QSizeF kBar{490, 74};

std::string show(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The heights add up: 74 for the bar, 126 for a bubble, 52 for attachments, and 28 for a
// confirmation, which counts only with a bubble. All three give 74 + 126 + 52 + 28 = 280.
TEST(ChatBarLayout, HeightTable)
{
    const struct {
        bool bubble, confirmation, attachments;
        qreal height;
    } rows[] = {
        {false, false, false, 74}, {false, true, false, 74}, {false, false, true, 126}, {false, true, true, 126},
        {true, false, false, 200}, {true, false, true, 252}, {true, true, false, 228},  {true, true, true, 280},
    };
    for (const auto &r : rows)
        EXPECT_EQ(panelHeight(r.bubble, r.confirmation, r.attachments), r.height)
            << r.bubble << r.confirmation << r.attachments;
}

// For the pointer (720, 500) x is 720 - 490 / 2 = 475 and y is 500 - 44 - 74 = 382. The margin on
// all sides is 16, so the largest x is 1440 - 16 - 490 = 934. In the 400 x 100 frame the upper
// bounds, -106 and 10, lie under the lower bound of 16 and still win.
TEST(ChatBarLayout, NearCursor)
{
    const QRectF tallMenuBar{0, 0, 1440, 860};
    const struct {
        const char *name;
        QPointF pointer;
        QSizeF size;
        QRectF visible;
        QRectF frame;
    } cases[] = {
        {"centred, top edge 44 below the pointer", {720, 500}, kBar, kMain.visibleFrame, {475, 382, 490, 74}},
        {"near the bottom: 16 above it, over the pointer", {720, 100}, kBar, kMain.visibleFrame, {475, 16, 490, 74}},
        {"in a tall menu bar: top edge 16 below the visible top", {720, 895}, kBar, tallMenuBar, {475, 770, 490, 74}},
        {"left side", {100, 500}, kBar, kMain.visibleFrame, {16, 382, 490, 74}},
        {"right side", {1400, 500}, kBar, kMain.visibleFrame, {934, 382, 490, 74}},
        {"taller bar grows downwards", {720, 500}, {490, 280}, kMain.visibleFrame, {475, 176, 490, 280}},
        {"too small a frame: the upper bounds win", {200, 50}, kBar, {0, 0, 400, 100}, {-106, 10, 490, 74}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(positionNearCursor(c.pointer, c.size, c.visible), c.frame)
            << c.name << ": " << show(positionNearCursor(c.pointer, c.size, c.visible));
}

// The icon at x 600 has its centre at 636, so x is 636 - 245 = 391, and y is 400 - 8 - 74 = 318.
// The margin here is 12 on the left, right and bottom. The top has no bound: 890 - 8 - 74 = 808
// puts the top edge at 882, past the visible 875.
TEST(ChatBarLayout, BelowTavro)
{
    const struct {
        const char *name;
        QRectF icon;
        QSizeF size;
        QRectF frame;
    } cases[] = {
        {"centred, top edge 8 below the icon", {600, 400, 72, 72}, kBar, {391, 318, 490, 74}},
        {"near the bottom: 12 above it, over the icon", {600, 20, 72, 72}, kBar, {391, 12, 490, 74}},
        {"near the top nothing holds it", {600, 890, 72, 72}, kBar, {391, 808, 490, 74}},
        {"left side", {0, 400, 72, 72}, kBar, {12, 318, 490, 74}},
        {"right side", {1400, 400, 72, 72}, kBar, {938, 318, 490, 74}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(positionBelowTavro(c.icon, c.size, kMain.visibleFrame), c.frame)
            << c.name << ": " << show(positionBelowTavro(c.icon, c.size, kMain.visibleFrame));
}

// A screen owns its left edge but not its right one: x = 1440 goes to the right screen though the
// main one is listed first, giving 1440 + 16 = 1456. With an empty list the bounds come from a
// 1440 x 900 area: 1440 - 16 - 490 = 934 and 900 - 16 - 74 = 810.
TEST(ChatBarLayout, ScreenUnderThePointerDecides)
{
    const QList<Screen> both{kMain, kRight};
    const struct {
        const char *name;
        QPointF pointer;
        QList<Screen> screens;
        QRectF frame;
    } cases[] = {
        {"on the right screen, inside its own edges", {2000, 300}, both, {1755, 182, 490, 74}},
        {"near the right screen's bottom", {3000, 140}, both, {2755, 116, 490, 74}},
        {"on the left edge of the right screen", {1440, 500}, both, {1456, 382, 490, 74}},
        {"the main screen's top row is on it", {720, 900}, both, {475, 782, 490, 74}},
        {"off every screen: the main one", {-300, 2000}, both, {16, 785, 490, 74}},
        {"no screen at all", {2000, 1200}, kNoScreens, {934, 810, 490, 74}},
    };
    for (const auto &c : cases) {
        const QRectF f = frame(anchor::Cursor{c.pointer}, kBar, c.screens);
        EXPECT_EQ(f, c.frame) << c.name << ": " << show(f);
    }
}

TEST(ChatBarLayout, FirstScreenMeetingTheIconDecides)
{
    const QRectF spanning{1400, 300, 72, 72};
    // Its right edge is exactly 1440, so it shares a border but no area with the right screen, and
    // that must not count as meeting it.
    const QRectF touching{1440 - 72, 300, 72, 72};
    const struct {
        const char *name;
        QRectF icon;
        QList<Screen> screens;
        QRectF frame;
    } cases[] = {
        {"spans both: the first listed", spanning, {kMain, kRight}, {938, 218, 490, 74}},
        {"spans both, listed the other way", spanning, {kRight, kMain}, {1452, 218, 490, 74}},
        {"only touching the right screen", touching, {kRight, kMain}, {938, 218, 490, 74}},
        {"meets none: the main screen", {5000, 5000, 72, 72}, {kMain, kRight}, {938, 4918, 490, 74}},
        {"no screen at all", {5000, 5000, 72, 72}, kNoScreens, {938, 4918, 490, 74}},
    };
    for (const auto &c : cases) {
        const QRectF f = frame(anchor::Tavro{c.icon}, kBar, c.screens);
        EXPECT_EQ(f, c.frame) << c.name << ": " << show(f);
    }
}

// The pointer is held from the moment the bar opened: as a reply streams in and the bar
// grows, its top edge stays put, and only the screen's edges can move it.
TEST(ChatBarLayout, LaterRefreshesKeepTheOpeningPointer)
{
    const Anchor opened = anchor::Cursor{{720, 400}};
    const QList<Screen> screens{kMain};
    // With the pointer at y 400 the top edge is 400 - 44 = 356; the tallest bar here ends at 356 -
    // 252 = 104, still above the bottom margin.
    for (const qreal h : {74.0, 126.0, 200.0, 252.0}) {
        const QRectF f = frame(opened, {490, h}, screens);
        EXPECT_EQ(f.x(), 475);
        EXPECT_EQ(f.y() + f.height(), 356) << h;
    }
    // Too tall to hang below the pointer: the bottom clamp lifts it.
    EXPECT_EQ(frame(opened, {490, 400}, screens), QRectF(475, 16, 490, 400));
    // The screens are read again on every refresh.
    const QList<Screen> smaller{{kMain.frame, {0, 300, 1440, 575}}};
    EXPECT_EQ(frame(opened, kBar, smaller), QRectF(475, 316, 490, 74));
}

// The top edge stays at 400 - 8 = 392 while the height changes: 392 - 200 = 192 and 392 - 280 =
// 112.
TEST(ChatBarLayout, IconAnchorKeepsTheFrameOfTheClick)
{
    const Anchor opened = anchor::Tavro{{600, 400, 72, 72}};
    const QList<Screen> screens{kMain};
    EXPECT_EQ(frame(opened, {490, 200}, screens), QRectF(391, 192, 490, 200));
    EXPECT_EQ(frame(opened, {490, 280}, screens), QRectF(391, 112, 490, 280));
}

// What the main window's composer and confirmation bar take (one above the other), and the
// bar moved clear of them by the least, inside the visible frame; where nothing clear fits,
// it stays.
TEST(ChatBarLayout, ClearOfWhatMustStayInSight)
{
    using placement::clearOf;
    // The two areas touch at y = 180 and end at 240, so the bar goes to 240 + 16 = 256. Beside the
    // single tall area it goes to 900 + 16 = 916, because above would end at 1016, past 875, and
    // both below and left would start at negative coordinates.
    const QList<QRectF> composerAndConfirmation{{300, 100, 600, 80}, {300, 180, 600, 60}};
    const struct {
        const char *name;
        QRectF bar;
        QList<QRectF> keepClear;
        QRectF visible;
        QRectF expected;
    } cases[] = {
        {"clear already", {475, 382, 490, 74}, composerAndConfirmation, kMain.visibleFrame, {475, 382, 490, 74}},
        {"over them: just above", {400, 150, 490, 200}, composerAndConfirmation, kMain.visibleFrame,
         {400, 256, 490, 200}},
        {"over them, no room above or below: beside", {400, 150, 490, 200}, {{300, 100, 600, 700}},
         kMain.visibleFrame, {916, 150, 490, 200}},
        {"nowhere clear fits", {50, 50, 490, 200}, {{0, 0, 600, 400}}, {0, 0, 600, 400}, {50, 50, 490, 200}},
        {"nothing to keep clear", {50, 50, 490, 200}, {}, kMain.visibleFrame, {50, 50, 490, 200}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clearOf(c.bar, c.keepClear, c.visible, edgeMargin), c.expected)
            << c.name << ": " << show(clearOf(c.bar, c.keepClear, c.visible, edgeMargin));
}

} // namespace
