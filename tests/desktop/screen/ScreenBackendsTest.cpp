#include "core/ScreenPoints.h"
#include "platform/linux/QtScreenCapture.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11Display.h"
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

    // Read through Qt, and through a display connection of our own, the pointer is the same.
    const QtScreens onOwnDisplay(X11Display::open());
    for (const QPoint at : {QPoint(100, 150), QPoint(qtMain.width() - 3, 7)}) {
        QCursor::setPos(at);
        QTRY_COMPARE(QCursor::pos(), at);
        const QPointF expected(at.x() - qtMain.left(), qtMain.top() + qtMain.height() - at.y());
        EXPECT_EQ(screens.mouseLocation(), expected);
        EXPECT_EQ(onOwnDisplay.mouseLocation(), expected);
    }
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
