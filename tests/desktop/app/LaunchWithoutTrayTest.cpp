#include "support/ProgramSession.h"
#include "windows/ChatWindowController.h"
#include "windows/ShellPlacement.h"

#include <QProcess>
#include <QRect>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// An X server of the test's own, with no window manager and so no tray.
class BareScreen {
public:
    BareScreen()
    {
        m_server.setProgram(u"Xvfb"_s);
        // The server writes its display number once it accepts clients.
        m_server.setArguments({u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x800x24"_s, u"-nolisten"_s,
                               u"tcp"_s});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(10'000) || !m_server.waitForReadyRead(10'000))
            return;
        m_display = ":" + m_server.readLine().trimmed();
        m_connection = xcb_connect(m_display.constData(), nullptr);
    }

    ~BareScreen()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.terminate();
        m_server.waitForFinished(5'000);
    }

    bool ready() const { return m_connection && !xcb_connection_has_error(m_connection); }
    const QByteArray &display() const { return m_display; }

    // The top-level windows on the screen, from the bottom of the stack to its top.
    std::vector<QRect> windows() const
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr), &std::free);
        std::vector<QRect> shown;
        if (!tree)
            return shown;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, children[i]),
                                                nullptr),
                &std::free);
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, children[i]), nullptr),
                &std::free);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                shown.emplace_back(geometry->x, geometry->y, geometry->width, geometry->height);
        }
        return shown;
    }

private:
    QProcess m_server;
    QByteArray m_display;
    xcb_connection_t *m_connection = nullptr;
};

// Without a tray the main window is the way in: once launched, it is on the screen with
// the icon floating above it (the icon's frame comes first, the main window's right after).
TEST(LaunchWithoutTray, TheMainWindowIsOnScreenWithTheIconAboveIt)
{
    if (!test::ProgramRun::programBuilt())
        GTEST_SKIP() << "the program is not built";
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        GTEST_SKIP() << "needs Xvfb";
    BareScreen screen;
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

    const std::vector<QRect> windows = screen.windows();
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
