#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowList.h"
#include "support/Desktop.h"
#include "support/ProgramSession.h"

#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// The program's main window as the window manager lists it.
bool mainWindowShown(WindowList &windows, qint64 processId)
{
    const auto listed = windows.onScreenWindows();
    if (!listed)
        return false;
    for (const WindowInfo &window : *listed) {
        if (window.processId == processId && window.name == u"Tavro Agent"_s && window.frame &&
            window.frame->width() >= 560)
            return true;
    }
    return false;
}

// Where the desktop has a tray, the icon and the tray come first and the main window waits
// hidden; a second start of the program brings it up on the screen.
TEST(LaunchOnTheDesktop, ASecondStartBringsUpTheHiddenMainWindow)
{
    TAVRO_REQUIRE_X_SERVER();
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (!test::ProgramRun::programBuilt())
        GTEST_SKIP() << "the program is not built";
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the test desktop has a tray";
    // A bus of its own: the session's name must be free for this program alone.
    test::ProgramSession session(test::ProgramSession::Bus::own, true);
    ASSERT_TRUE(session.busRuns()) << "needs dbus-daemon";
    const std::shared_ptr<X11Display> display = X11Display::open();
    X11WindowList windows(display, std::make_shared<X11RunningApplications>(display));

    test::ProgramRun first(session);
    ASSERT_TRUE(first.waitFor("Tavro Agent launched.")) << first.text();
    EXPECT_FALSE(mainWindowShown(windows, first.processId()));

    test::ProgramRun second(session);
    ASSERT_TRUE(second.waitForEnd()) << second.text();
    EXPECT_EQ(second.exitCode(), 0) << second.text();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindowShown(windows, first.processId()); }, 10'000))
        << first.text();

    first.signal(SIGTERM);
    EXPECT_TRUE(first.waitForEnd()) << first.text();
}

} // namespace
