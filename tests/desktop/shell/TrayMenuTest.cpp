#include "platform/linux/X11Display.h"
#include "windows/MenuBarItem.h"
#include "windows/ShellCommands.h"

#include "support/Desktop.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <optional>

using namespace tavro;

namespace {

// Where the tray shows the item: the X server's place of its window, once the tray has
// taken it in (the toolkit's own geometry does not follow it there).
std::optional<QRect> dockedPlace(Display *display)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") != 0 || !widget->isVisible())
            continue;
        const Window window = widget->winId();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return std::nullopt;
        if (children)
            XFree(children);
        if (parent == root)
            return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        return QRect(x, y, widget->width(), widget->height());
    }
    return std::nullopt;
}

// The tray item on the window manager's tray, opened with the mouse and driven from the
// keyboard through XTEST, as a person does: the key shown beside an entry runs it.
TEST(TrayMenuOnTheDesktop, TheKeysTheOpenMenuShowsRunTheirEntries)
{
    TAVRO_REQUIRE_X_SERVER();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "the desktop has no tray";
    const std::shared_ptr<X11Display> x = X11Display::open();
    ASSERT_TRUE(x);
    Display *display = x->display();
    int chatBar = 0, chat = 0, quits = 0;
    ShellCommands commands(nullptr, ShellActions{[&] { ++chatBar; }, [&] { ++chat; }, [&] { ++quits; }});
    MenuBarItem item(commands);
    std::optional<QRect> place;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (place = dockedPlace(display)).has_value(); }, 5'000))
        << "the tray took the item in";
    const QPoint pointer = QCursor::pos();

    struct Case {
        KeySym key;
        int *count;
    } const cases[] = {{XK_m, &chatBar}, {XK_o, &chat}, {XK_q, &quits}};
    int opened = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(XKeysymToString(c.key));
        // A little to one side, then the other: two clicks on one spot in quick succession
        // would be a double click.
        const QPoint icon = place->center() + QPoint(opened++ % 2 ? -6 : 6, 0);
        XTestFakeMotionEvent(display, -1, icon.x(), icon.y(), 0);
        XTestFakeButtonEvent(display, 3, True, 0);
        XTestFakeButtonEvent(display, 3, False, 0);
        XSync(display, False);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 5'000))
            << "the menu opened";
        // The menu holds the keyboard once it is on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu()));
        const int before = *c.count;
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), True, 0);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, c.key), True, 0);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, c.key), False, 0);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), False, 0);
        XSync(display, False);
        EXPECT_TRUE(QTest::qWaitFor([&] { return *c.count == before + 1; }, 5'000)) << "the entry ran";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !item.menu()->isVisible(); }, 5'000)) << "and the menu closed";
        item.menu()->hide();
    }
    EXPECT_EQ(chatBar + chat + quits, 3) << "each key ran its own entry alone";
    XTestFakeMotionEvent(display, -1, pointer.x(), pointer.y(), 0);
    XSync(display, False);
}

} // namespace
