#include "core/ScreenPoints.h"
#include "platform/linux/QtScreenCapture.h"
#include "platform/linux/QtScreens.h"
#include "support/Desktop.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;

namespace {

// The main screen comes first and its frame starts at the origin; the pointer reads in
// screen points, y counted up from the bottom.
TEST(QtScreens, ReportsThePointerAndScreensInScreenPoints)
{
    TAVRO_REQUIRE_X_SERVER();
    QtScreens screens;
    const QList<Screens::Screen> all = screens.screens();
    ASSERT_FALSE(all.isEmpty());
    const QRect qtMain = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(all.first().frame, QRectF(0, 0, qtMain.width(), qtMain.height()));
    EXPECT_TRUE(all.first().frame.contains(all.first().visibleFrame));

    QCursor::setPos(100, 150);
    QTRY_COMPARE(QCursor::pos(), QPoint(100, 150));
    EXPECT_EQ(screens.mouseLocation(), QPointF(100 - qtMain.left(), qtMain.top() + qtMain.height() - 150));
}

TEST(QtScreenCapture, CapturesTheWholeMainDisplay)
{
    TAVRO_REQUIRE_X_SERVER();
    QtScreenCapture capture;
    EXPECT_TRUE(capture.isCaptureAllowed());
    const auto image = capture.captureMainDisplay();
    ASSERT_TRUE(image) << image.error().message().toStdString();
    const QScreen *main = QGuiApplication::primaryScreen();
    EXPECT_EQ(image->size(), main->geometry().size() * main->devicePixelRatio());
}

} // namespace
