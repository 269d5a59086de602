#include "support/BareXServer.h"
#include "support/ProgramSession.h"
#include "windows/ChatWindowController.h"
#include "windows/ShellPlacement.h"

#include <QRect>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <vector>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Without a tray the main window is the way in: once launched, it is on the screen with
// the icon floating above it (the icon's frame comes first, the main window's right after).
TEST(LaunchWithoutTray, TheMainWindowIsOnScreenWithTheIconAboveIt)
{
    if (!test::ProgramRun::programBuilt())
        GTEST_SKIP() << "the program is not built";
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        GTEST_SKIP() << "needs Xvfb";
    test::BareXServer screen;
    ASSERT_TRUE(screen.ready());

    // The program's session reads the display from the environment as it starts.
    const std::optional<QByteArray> testDisplay =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    qputenv("DISPLAY", screen.display());
    test::ProgramSession session(test::ProgramSession::Bus::none, true);
    test::ProgramRun app(session);
    if (testDisplay)
        qputenv("DISPLAY", *testDisplay);
    else
        qunsetenv("DISPLAY");
    ASSERT_TRUE(app.waitFor("Tavro Agent launched.")) << app.text();

    const std::vector<QRect> windows = screen.mappedWindows();
    std::optional<std::size_t> mainWindow;
    std::optional<std::size_t> icon;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].width() >= ChatWindowController::minimumContentSize.width() &&
            windows[i].height() >= ChatWindowController::minimumContentSize.height())
            mainWindow = i;
        if (windows[i].size() == placement::icon::size.toSize())
            icon = i;
    }
    ASSERT_TRUE(mainWindow.has_value()) << app.text();
    ASSERT_TRUE(icon.has_value()) << app.text();
    EXPECT_GT(*icon, *mainWindow) << "the icon is under the main window";

    app.signal(SIGTERM);
    EXPECT_TRUE(app.waitForEnd()) << app.text();
}

} // namespace
