/*
 * Opens the chat bar with the pointer against a screen edge where a panel has reserved space, and
 * checks by the X server's own geometry that the bar stays inside the window manager's work area.
 * The one test runs once for each edge. It puts up the panel, waits until the work area and then
 * the screens object follow, places the bar, grows it by giving the model a pending task and an
 * attachment, and shrinks it again. The order matters: the area read once the panel has taken its
 * edge is the one the later checks compare with.
 */
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11ShellWindows.h"
#include "windows/AssistantPreviewWindowController.h"

#include "support/Desktop.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

enum class Edge { top, bottom, left, right };

// The window manager's work area: the screen less the panels that reserve an edge.
std::optional<QRect> workArea(const X11Display &x)
{
    // The property holds x, y, width and height for each desktop in turn. Only the first desktop's
    // four values are used, and a list shorter than that counts as no work area.
    const auto area = x.listProperty(x.root(), "_NET_WORKAREA", XA_CARDINAL);
    if (!area || area->size() < 4)
        return std::nullopt;
    return QRect(int(area->at(0)), int(area->at(1)), int(area->at(2)), int(area->at(3)));
}

// Where the X server has a window, in root coordinates.
std::optional<QRect> serverFrame(const X11Display &x, unsigned long window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x.display(), window, &attributes))
        return std::nullopt;
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which is a frame window once the
    // window manager has decorated the window. Translating the window's own origin gives its place
    // on the root window instead.
    XTranslateCoordinates(x.display(), window, x.root(), 0, 0, &rootX, &rootY, &child);
    return QRect(rootX, rootY, attributes.width, attributes.height);
}

// A panel of another program that reserves 40 pixels along an edge, as a desktop's own
// panels do (jwm's tray already holds the bottom edge).
class EdgePanel {
public:
    EdgePanel(const X11Display &x, Edge edge, QRect screen)
        : m_x(x)
    {
        constexpr int thickness = 40;
        QRect where;
        // left, right, top, bottom, then the start and end of each along its edge.
        unsigned long strut[12] = {};
        switch (edge) {
        case Edge::top:
            where = QRect(0, 0, screen.width(), thickness);
            strut[2] = thickness;
            // The end of a strut is the last pixel it covers, not one past it: on a screen 1280
            // wide the top panel runs from 0 to 1279. The start, at index 8, stays 0, as it does
            // for the other edges.
            strut[9] = ulong(screen.width() - 1);
            break;
        case Edge::left:
            where = QRect(0, 0, thickness, screen.height());
            strut[0] = thickness;
            strut[5] = ulong(screen.height() - 1);
            break;
        case Edge::right:
            where = QRect(screen.width() - thickness, 0, thickness, screen.height());
            strut[1] = thickness;
            strut[7] = ulong(screen.height() - 1);
            break;
        case Edge::bottom:
            // Nothing is created for this edge: m_window stays 0, which tells the destructor that
            // there is nothing to destroy.
            return;
        }
        Display *d = x.display();
        m_window = XCreateSimpleWindow(d, x.root(), where.x(), where.y(), uint(where.width()), uint(where.height()), 0,
                                       0, 0x303030);
        const Atom dock = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
        XChangeProperty(d, m_window, x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&dock), 1);
        // For format 32 Xlib reads an array of longs, even where a long has 64 bits, which is why
        // the strut is declared as unsigned long and not as a 32-bit type.
        XChangeProperty(d, m_window, x.atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(strut), 12);
        // The older property has only the four widths, so the first four numbers of the same array
        // serve for it.
        XChangeProperty(d, m_window, x.atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(strut), 4);
        // Mapped last, so that the window manager finds the type and the struts already set when
        // it takes up the window.
        XMapWindow(d, m_window);
        XSync(d, False);
    }
    // Removing the window gives the edge back. The sync makes sure the server has done so before
    // the next edge's run measures its work area.
    ~EdgePanel()
    {
        if (m_window) {
            XDestroyWindow(m_x.display(), m_window);
            XSync(m_x.display(), False);
        }
    }

private:
    // Held by reference, so the display has to outlive the panel; here the fixture keeps it until
    // the test body is over.
    const X11Display &m_x;
    Window m_window = 0;
};

// The chat bar at its tallest (bubble, Cancel and Confirm, attachments) opened with the
// pointer pressed against an edge where a panel sits: it stays inside the work area.
class ChatBarWorkAreaDesktop : public ::testing::TestWithParam<Edge> {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_X_SERVER();
        x = X11Display::open();
        ASSERT_TRUE(x);
        if (!workArea(*x))
            GTEST_SKIP() << "the window manager names no work area";
        // The bar gets these screens and not the harness's, so both the pointer and the work area
        // come from the desktop itself.
        screens = std::make_unique<QtScreens>(x);
        // Text larger than the bar is drawn for, as a desktop set to large fonts gives it.
        QFont large = m_font;
        // A desktop font of 10 points becomes 16.
        large.setPointSizeF(m_font.pointSizeF() * 1.6);
        QApplication::setFont(large);
    }
    // The application font is shared by the whole process, so a size left behind would carry over
    // into the tests that follow.
    void TearDown() override { QApplication::setFont(m_font); }

    void movePointer(QPoint p)
    {
        // Screen -1 stands for the one the pointer is on already, so the coordinates are taken on
        // that screen.
        XTestFakeMotionEvent(x->display(), -1, p.x(), p.y(), 0);
        XSync(x->display(), False);
    }

    // Initialized when the fixture is built, before SetUp changes the font, so it holds the one to
    // go back to.
    const QFont m_font = QApplication::font();
    std::shared_ptr<X11Display> x;
    std::unique_ptr<QtScreens> screens;
    test::ModelHarness h;
    X11ShellWindows shell;
};

TEST_P(ChatBarWorkAreaDesktop, TheTallestBarStaysInsideTheWorkArea)
{
    const Edge edge = GetParam();
    const QRect screen = *x->rootFrame();
    const QRect before = *workArea(*x);
    EdgePanel panel(*x, edge, screen);
    // At the bottom no panel was made and the area does not change, so this wait would only run
    // out.
    if (edge != Edge::bottom) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return workArea(*x) != before; }, 5000))
            << "the window manager did not take the panel's edge from the work area";
    }
    const QRect area = *workArea(*x);
    // Only the sizes are compared: the screens' points grow upwards while the work area's rows
    // grow downwards, so the origins need not agree.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens->screens().first().visibleFrame.toRect().size() == area.size(); },
                                5000))
        << "the screens' visible frame does not follow the work area";

    AppModel &model = h.start({.providerKey = u"sk-test"_s, .onboardingCompleted = true});
    // Set up, so that idle shows the command bar alone.
    test::ModelProbe::setProviderTestStatus(model, u"Connected to the provider"_s);
    ASSERT_FALSE(model.setupNeedsAttention());
    const QPoint centre = screen.center();
    // Two pixels from the edge is well within the 40 pixels the panel takes, so a bar placed by
    // the pointer alone would run into the panel. On a screen 1280 wide the right edge gives x =
    // 1278.
    const QPoint pointer = edge == Edge::top      ? QPoint(centre.x(), 2)
                           : edge == Edge::bottom ? QPoint(centre.x(), screen.height() - 2)
                           : edge == Edge::left   ? QPoint(2, centre.y())
                                                  : QPoint(screen.width() - 2, centre.y());
    movePointer(pointer);
    AssistantPreviewWindowController bar(model, *screens, shell, h.workspace, h.clock, [] {});
    bar.anchorAtCursor();
    bar.refreshLayout();
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.panel(), 5000));
    // The height has to agree as well: a frame that lies inside the area but still has its old
    // size means the server has not caught up with the resize, and the wait goes on.
    const auto inside = [&] {
        const auto frame = serverFrame(*x, bar.panel()->winId());
        return frame && frame->height() == bar.panel()->height() && area.contains(*frame);
    };
    const auto where = [&] {
        const QRect f = serverFrame(*x, bar.panel()->winId()).value_or(QRect());
        return QStringLiteral("the bar at (%1, %2) %3 x %4, the work area (%5, %6) %7 x %8")
            .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
            .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()).toStdString();
    };
    EXPECT_TRUE(QTest::qWaitFor(inside, 5000)) << "as it opens: " << where();

    // Then it grows, while it stands there, to its tallest: a task that waits with a long
    // explanation and a file attached.
    const AgentTask task = AgentTask::make(
        u"open Files"_s,
        u"I will open Files so you can pick the folder with the quarterly reports, then wait for you to choose the "
        "ones to attach before anything is sent anywhere."_s,
        {u"Open Files"_s}, action::OpenApp{u"Files"_s}, true);
    test::ModelProbe::setPendingConfirmation(model, task);
    test::ModelProbe::setStatus(model, AppStatus::waitingForConfirmation);
    test::ModelProbe::setPendingAttachments(
        model, {ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/report.pdf"_s), u"report.pdf"_s,
                               ChatAttachment::Kind::document, 48213, std::nullopt}});
    // Without this wait the next check could pass on the small bar, before it has grown at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.frame().height() >= 280; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(inside, 5000)) << "grown: " << where();
    // The frame is what the controller planned and the panel is the window that resulted. Were
    // they to differ, the bar would be placed for a size it does not have.
    EXPECT_EQ(bar.panel()->height(), int(bar.frame().height())) << "the window is the height it was placed for";

    // And back to the command bar alone.
    test::ModelProbe::setPendingConfirmation(model, std::nullopt);
    test::ModelProbe::setPendingAttachments(model, {});
    test::ModelProbe::setStatus(model, AppStatus::idle);
    // The bar was given the harness's clock, so the test moves the time on by hand before it
    // expects the bar to have shrunk.
    h.clock.advance(std::chrono::seconds(1));
    // An exact height, because a larger one would mean that room for the bubble or the attachments
    // was left behind.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.panel()->height() == 74; }, 5000)) << where();
    EXPECT_TRUE(QTest::qWaitFor(inside, 5000)) << "shrunk: " << where();
}

// Names each run after its edge, so that a failure ends in "Left" and not in the index 2.
INSTANTIATE_TEST_SUITE_P(Edges, ChatBarWorkAreaDesktop, ::testing::Values(Edge::top, Edge::bottom, Edge::left, Edge::right),
                         [](const ::testing::TestParamInfo<Edge> &info) {
                             switch (info.param) {
                             case Edge::top:
                                 return std::string("Top");
                             case Edge::bottom:
                                 return std::string("Bottom");
                             case Edge::left:
                                 return std::string("Left");
                             case Edge::right:
                                 return std::string("Right");
                             }
                             return std::string();
                         });

} // namespace
