#include "core/ScreenPoints.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

struct Case {
    QRectF mainScreen;
    QPointF qt;
    QPointF points;
};

TEST(ScreenPoints, PointsConvertBothWays)
{
    const Case cases[] = {
        {{0, 0, 1280, 800}, {0, 800}, {0, 0}},           // bottom-left corner of the main screen
        {{0, 0, 1280, 800}, {0, 0}, {0, 800}},           // top-left corner
        {{0, 0, 1280, 800}, {100, 150}, {100, 650}},     // y flips
        {{0, 0, 1280, 800}, {-300, 900}, {-300, -100}},  // a screen left of and below the main one
        {{200, 100, 1920, 1080}, {200, 1180}, {0, 0}},   // main screen not at Qt's origin
        {{200, 100, 1920, 1080}, {1160, 640}, {960, 540}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(screenpoints::fromQt(c.qt, c.mainScreen), c.points) << c.qt.x() << "," << c.qt.y();
        EXPECT_EQ(screenpoints::toQt(c.points, c.mainScreen), c.qt) << c.points.x() << "," << c.points.y();
    }
}

TEST(ScreenPoints, RectanglesKeepTheirSizeAndSwapTheCornerTheyStartAt)
{
    const QRectF main(0, 0, 1280, 800);
    // A 300x200 window whose top-left corner sits at (10, 20) in Qt.
    const QRectF qt(10, 20, 300, 200);
    const QRectF points = screenpoints::fromQt(qt, main);
    EXPECT_EQ(points, QRectF(10, 580, 300, 200));
    EXPECT_EQ(screenpoints::toQt(points, main), qt);
}

} // namespace
