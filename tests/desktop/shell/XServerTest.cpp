#include "support/Desktop.h"

#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The harness itself: a real window shows on the X server and can be captured.
TEST(DesktopHarness, ShowsAWindowOnTheXServer)
{
    TAVRO_REQUIRE_X_SERVER();
    QLineEdit edit;
    edit.setText(QStringLiteral("hello"));
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_GT(shot.width(), 0);
}

} // namespace
