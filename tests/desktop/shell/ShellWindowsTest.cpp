/*
 * Checks the window manager hints, input shapes, moves and bounding shapes that X11ShellWindows
 * gives real windows on an X server. The fixture holds the shell under test and an X11Display,
 * through which the tests read back the server's state, post mouse clicks and act as another
 * program. Results that depend on the window manager or on events reaching Qt are polled with a
 * timeout, while shapes are read at once after the call that sets them. Clicks are told apart by
 * where they land: a Panel counts its presses, and a button beneath it reports clicked.
 */
#include "platform/linux/X11Display.h"
#include "platform/linux/X11ShellWindows.h"

#include "support/Desktop.h"
#include "support/ServerShape.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace tavro;

namespace {

using test::serverShape;

// A frameless window with nothing in it but a flat colour.
class Panel : public QWidget {
public:
    Panel()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAutoFillBackground(true);
        setPalette(QPalette(Qt::darkBlue));
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

class ShellWindowsDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::onXServer())
            GTEST_SKIP() << "needs an X server (run scripts/test)";
        x = X11Display::open();
        ASSERT_TRUE(x);
    }

    // Reads the property from the server, not from Qt. A missing property counts as false, and
    // states beyond the named ones are allowed.
    bool hasStates(QWidget &w, std::initializer_list<const char *> names)
    {
        const auto states = x->listProperty(w.winId(), "_NET_WM_STATE", XA_ATOM);
        if (!states)
            return false;
        for (const char *name : names) {
            if (!states->contains(x->atom(name)))
                return false;
        }
        return true;
    }
    bool onAllDesktops(QWidget &w)
    {
        // The value for all desktops is 0xFFFFFFFF, which reads back as -1 in a 64-bit long; the
        // mask cuts it to 32 bits again.
        const auto desktop = x->listProperty(w.winId(), "_NET_WM_DESKTOP", XA_CARDINAL);
        // Xlib widens 32-bit items to longs, with the sign.
        return desktop && desktop->size() == 1 && (desktop->first() & 0xFFFFFFFFul) == 0xFFFFFFFFul;
    }

    // Hinted before it first maps, as the shell shows its floating windows.
    void showFloating(QWidget &w, QRect geometry)
    {
        w.setGeometry(geometry);
        // Creates the native window; without it windowHandle() would still be null before show().
        w.winId();
        shell.makeFloating(w.windowHandle());
        w.show();
        // A failed ASSERT leaves only this helper: the test is marked as failed, but its body goes
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    void click(QPoint global)
    {
        // Screen -1 means the one the pointer is on. The coordinates go to the server unscaled, so
        // Qt's global positions must equal its pixels.
        XTestFakeMotionEvent(x->display(), -1, global.x(), global.y(), 0);
        XTestFakeButtonEvent(x->display(), 1, True, 0);
        XTestFakeButtonEvent(x->display(), 1, False, 0);
        XSync(x->display(), False);
    }

    std::shared_ptr<X11Display> x;
    X11ShellWindows shell;
};

TEST_F(ShellWindowsDesktop, FloatingWindowIsOnEveryDesktopAboveAndOutOfTaskbarAndPager)
{
    Panel before;
    showFloating(before, QRect(40, 40, 60, 60));

    Panel after; // asked of the window manager once shown
    after.setGeometry(140, 40, 60, 60);
    after.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&after));
    shell.makeFloating(after.windowHandle());

    const auto floating = {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_SKIP_PAGER"};
    // The window manager takes up hints and requests in its own time, so both properties are
    // polled.
    for (Panel *w : {&before, &after}) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasStates(*w, floating); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return onAllDesktops(*w); }, 5000));
    }
}

TEST_F(ShellWindowsDesktop, ClicksPassThroughAnInputTransparentWindow)
{
    QPushButton button(QStringLiteral("Below"));
    button.setGeometry(300, 300, 240, 140);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    const QPoint target = button.mapToGlobal(button.rect().center());

    Panel overlay;
    // The panel is 80 by 60 with the target at its centre; the wait below allows for the window
    // manager settling it there late.
    showFloating(overlay, QRect(target - QPoint(40, 30), QSize(80, 60)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.geometry().contains(target); }, 5000));

    // An ordinary window takes the click itself.
    click(target);
    // Shows that the overlay really covers the button; otherwise the later click reaching the
    // button would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.presses == 1; }, 5000));
    EXPECT_EQ(clicked.size(), 0);

    shell.setInputTransparent(overlay.windowHandle(), true);
    EXPECT_TRUE(serverShape(overlay, XCB_SHAPE_SK_INPUT).isEmpty());
    click(target);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.size() == 1; }, 5000));
    EXPECT_EQ(overlay.presses, 1);

    shell.setInputTransparent(overlay.windowHandle(), false);
    click(target);
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.presses == 2; }, 5000));
    EXPECT_EQ(clicked.size(), 1);
}

// While an action posts input for another application, every window of ours lets it
// through; afterwards each takes its clicks again, and one that was input-transparent
// anyway stays so.
TEST_F(ShellWindowsDesktop, OwnWindowsLetInputThroughWhilePassingAndTakeItBackAfter)
{
    QPushButton button(QStringLiteral("Below"));
    button.setGeometry(300, 300, 240, 140);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // The points are 120 apart and the panels 60 wide, so in the button's coordinates they span x
    // from 30 to 90 and from 150 to 210 and do not overlap.
    const QPoint left = button.mapToGlobal(QPoint(60, 70));
    const QPoint right = button.mapToGlobal(QPoint(180, 70));

    Panel bar;
    showFloating(bar, QRect(left - QPoint(30, 30), QSize(60, 60)));
    Panel overlay;
    showFloating(overlay, QRect(right - QPoint(30, 30), QSize(60, 60)));
    shell.setInputTransparent(overlay.windowHandle(), true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar.geometry().contains(left) && overlay.geometry().contains(right); }, 5000));

    click(left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.presses == 1; }, 5000));
    shell.setPassingInput(true);
    EXPECT_TRUE(serverShape(bar, XCB_SHAPE_SK_INPUT).isEmpty());
    click(left);
    click(right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.size() == 2; }, 5000));
    EXPECT_EQ(bar.presses, 1);

    shell.setPassingInput(false);
    click(left);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.presses == 2; }, 5000));
    click(right); // the overlay still lets it through
    // The button's count goes from 2 to 3 for this click alone; the one before it stayed with the
    // bar.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.size() == 3; }, 5000));
    EXPECT_TRUE(serverShape(overlay, XCB_SHAPE_SK_INPUT).isEmpty());
}

// A floating window's notices of its own moves are taken as read; the server must still
// hold every move, and a change made by another program must still reach Qt.
TEST_F(ShellWindowsDesktop, FloatingWindowMovesLandAndOtherProgramsChangesStillReachQt)
{
    Panel icon;
    showFloating(icon, QRect(200, 200, 64, 64));
    const Window id = Window(icon.winId());
    const auto onServer = [&] {
        XSync(x->display(), False);
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        // Translated to the root because a window manager may put the window inside a frame, and
        // the attributes' own x and y are relative to the parent.
        XTranslateCoordinates(x->display(), id, x->root(), 0, 0, &rootX, &rootY, &child);
        XWindowAttributes attributes{};
        XGetWindowAttributes(x->display(), id, &attributes);
        return QRect(rootX, rootY, attributes.width, attributes.height);
    };

    // The window manager answers each move in its own time; what counts is where it settles.
    const auto settlesAt = [&](QRect expected) {
        // Three views have to agree: the server's, the widget's and the QWindow's. The first
        // catches a move that never landed, the others a change that Qt missed.
        return QTest::qWaitFor([&] {
            return onServer() == expected && icon.geometry() == expected && icon.windowHandle()->geometry() == expected;
        }, 5000);
    };
    for (const QPoint to : {QPoint(230, 210), QPoint(231, 211), QPoint(400, 120), QPoint(10, 300)}) {
        icon.move(to);
        EXPECT_TRUE(settlesAt(QRect(to, QSize(64, 64)))) << to.x() << "," << to.y();
    }
    for (int step = 1; step <= 30; ++step) // as fast as the icon follows, without waiting between moves
        icon.move(10 + 4 * step, 300 - 2 * step);
    // The last step gives 10 + 4 * 30 = 130 and 300 - 2 * 30 = 240; the positions in between are
    // not checked.
    EXPECT_TRUE(settlesAt(QRect(130, 240, 64, 64)));

    XMoveWindow(x->display(), id, 500, 260);
    XSync(x->display(), False);
    EXPECT_TRUE(settlesAt(QRect(500, 260, 64, 64)));
    // Only the size differs here, so a notice must not be passed over just because its position is
    // already known.
    XMoveResizeWindow(x->display(), id, 500, 260, 80, 80); // where Qt stands, at another size
    XSync(x->display(), False);
    EXPECT_TRUE(settlesAt(QRect(500, 260, 80, 80)));

    icon.move(520, 280); // and its own moves still land after that
    EXPECT_TRUE(settlesAt(QRect(520, 280, 80, 80)));
}

// Owns the compositing manager's selection while it lives, as a compositor would.
class PretendCompositor {
public:
    // The display must outlive this object, whose destructor uses it again. The window is never
    // mapped; it only serves as the selection's owner.
    explicit PretendCompositor(X11Display &x)
        : m_x(x)
        , m_window(XCreateSimpleWindow(x.display(), x.root(), 0, 0, 1, 1, 0, 0, 0))
    {
        // The selection is named per screen: _NET_WM_CM_S0 for screen 0.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(x.display()));
        m_selection = x.atom(name.constData());
        XSetSelectionOwner(x.display(), m_selection, m_window, CurrentTime);
        XSync(x.display(), False);
    }
    ~PretendCompositor()
    {
        // Gives the selection up, and the sync below makes sure it has no owner by the time the
        // scope ends.
        XSetSelectionOwner(m_x.display(), m_selection, 0, CurrentTime);
        XDestroyWindow(m_x.display(), m_window);
        XSync(m_x.display(), False);
    }

private:
    X11Display &m_x;
    Window m_window;
    Atom m_selection = 0;
};

TEST_F(ShellWindowsDesktop, RoundWindowIsCutToItsShapeOnlyWithoutACompositor)
{
    if (shell.hasCompositor())
        GTEST_SKIP() << "a compositing manager runs here";
    Panel round;
    round.setGeometry(600, 100, 72, 72);
    round.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&round));
    const QRegion circle(QRect(0, 0, 72, 72), QRegion::Ellipse);
    const QRegion whole(0, 0, 72, 72);

    shell.applyShape(round.windowHandle(), circle);
    const QRegion cut = serverShape(round, XCB_SHAPE_SK_BOUNDING);
    EXPECT_EQ(cut, circle);
    // From the centre at 36,36 this corner point is 35 off on both axes, about 49.5 away and so
    // outside the radius of 36.
    EXPECT_FALSE(cut.contains(QPoint(1, 1)));
    EXPECT_TRUE(cut.contains(QPoint(36, 36)));

    {
        PretendCompositor compositor(*x);
        EXPECT_TRUE(shell.hasCompositor());
        // The same circle now has to undo the earlier cut, not just skip making a new one.
        shell.applyShape(round.windowHandle(), circle);
        EXPECT_EQ(serverShape(round, XCB_SHAPE_SK_BOUNDING), whole);
    }
    EXPECT_FALSE(shell.hasCompositor());
    // Cut again first, so that the empty region has something to take away.
    shell.applyShape(round.windowHandle(), circle);
    shell.applyShape(round.windowHandle(), QRegion());
    EXPECT_EQ(serverShape(round, XCB_SHAPE_SK_BOUNDING), whole);
}

} // namespace
