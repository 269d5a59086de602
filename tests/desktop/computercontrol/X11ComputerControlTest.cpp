/*
 * Tries the X11 side of computer control on a live server: finding and activating applications,
 * listing windows from front to back, telling which window a click would reach, and sending
 * clicks, keys and scrolling. The probe window is both target and witness, since what is sent
 * through the server comes back as click counts, text and scroll positions that the tests wait
 * for. Pointer, focus and key map belong to the whole desktop, so the fixture takes a lock before
 * it shows the window. Tests that type or click bring the window to the front first, or the input
 * would land elsewhere.
 */
#include "DesktopInputLock.h"
#include "core/TextUtils.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11ShellWindows.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XTestInputEvents.h"
#include "services/ComputerControlService.h"
#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/FakeAccessibility.h"

#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// A window of the test's own that records what reaches it.
class ProbeWindow : public QWidget {
public:
    ProbeWindow()
    {
        // The process id keeps this title apart from that of another run on the same desktop, as
        // the window is later looked up by title.
        setWindowTitle(u"Tavro input probe %1"_s.arg(getpid()));
        auto *layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        button = new QPushButton(u"Press"_s, this);
        notes = new QPlainTextEdit(this);
        notes->setMaximumHeight(60);
        list = new QListWidget(this);
        // Far more rows than the window's 420 pixels can show, so the scroll bar has somewhere to
        // go.
        for (int i = 0; i < 300; ++i)
            list->addItem(u"row %1"_s.arg(i));
        layout->addWidget(edit);
        layout->addWidget(button);
        layout->addWidget(notes);
        layout->addWidget(list);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // A QShortcut covers its whole window by default, so this one fires while the line edit
        // has the focus too.
        auto *shortcut = new QShortcut(QKeySequence(u"Ctrl+L"_s), this);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        // Above other windows, so a click meant for it lands on it.
        setWindowFlag(Qt::WindowStaysOnTopHint);
        resize(360, 420);
        move(60, 60);
    }

    // Children of this window, which deletes them; the pointers only give the tests access.
    QLineEdit *edit;
    QPushButton *button;
    QPlainTextEdit *notes;
    QListWidget *list;
    int clicks = 0;
    int shortcuts = 0;
};

class X11ComputerControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onXServer())
            GTEST_SKIP() << "needs an X server (run scripts/test)";
        // Taken before the window is shown, since showing it can already move the focus. The
        // constructor blocks for as long as another process holds the lock.
        lock = std::make_unique<DesktopInputLock>();
        display = X11Display::open();
        ASSERT_TRUE(display);
        applications = std::make_shared<X11RunningApplications>(display);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Brings our window to the front through the window manager.
    void bringToFront()
    {
        const auto apps = applications->runningApplications();
        // The application is found by process id, as its displayed name may be missing or shared
        // with another program.
        const auto ours = std::find_if(apps.begin(), apps.end(),
                                       [](const RunningApplication &a) { return a.processId == getpid(); });
        ASSERT_NE(ours, apps.end());
        EXPECT_TRUE(ours->localizedName.has_value());
        EXPECT_TRUE(applications->activate(*ours));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Qt and the window manager learn of the change separately. The tests go on to ask the
        // window manager's side, so its answer is awaited as well.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto focused = applications->focusedApplication();
            return focused && focused->processId == getpid();
        }));
    }

    QPoint centreOf(const QWidget *w) const { return w->mapToGlobal(w->rect().center()); }

    // Declared first and so destroyed last: the probe window is gone before another test process
    // gets the desktop.
    std::unique_ptr<DesktopInputLock> lock;
    std::shared_ptr<X11Display> display;
    std::shared_ptr<X11RunningApplications> applications;
    ProbeWindow window;
};

TEST_F(X11ComputerControl, WindowManagerReportsOurWindowAsFocusedAndListsIt)
{
    QWidget behind;
    behind.setWindowTitle(window.windowTitle() + u" (behind)"_s);
    behind.resize(200, 100);
    behind.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));
    // Comes after the second window is shown, so that the probe is certain to be the one in front
    // when the order is checked.
    bringToFront();
    const auto focused = applications->focusedApplication();
    ASSERT_TRUE(focused.has_value());
    ASSERT_TRUE(focused->localizedName.has_value());
    // Our own window never counts as the application the user works in.
    const auto front = applications->frontmostApplication();
    // There may be no other application on the desktop, so an empty answer is accepted too.
    EXPECT_TRUE(!front || front->processId != getpid());

    X11WindowList windows(display, applications);
    const auto listed = windows.onScreenWindows();
    ASSERT_TRUE(listed.has_value());
    const auto ours = std::find_if(listed->begin(), listed->end(),
                                   [&](const WindowInfo &w) { return w.name == window.windowTitle(); });
    ASSERT_NE(ours, listed->end());
    EXPECT_EQ(ours->ownerName, focused->localizedName);
    // The probe stays on top of other windows, yet it is expected in layer 0 like an ordinary one.
    EXPECT_EQ(ours->layer, 0);
    // Front to back: the active window comes before the one behind it.
    const auto other = std::find_if(listed->begin(), listed->end(),
                                    [&](const WindowInfo &w) { return w.name == behind.windowTitle(); });
    ASSERT_NE(other, listed->end());
    // The list runs from front to back, so the smaller distance from its beginning belongs to the
    // window in front.
    EXPECT_LT(ours - listed->begin(), other - listed->begin());

    FakeAccessibility accessibility;
    XTestInputEvents input(display);
    SystemClock clock;
    ComputerControlService service(accessibility, *applications, windows, input, clock);
    // A summary is the application's name, a colon and the window's title, so the title part reads
    // like "Tavro input probe 4242".
    const QString summary = *focused->localizedName + u": "_s + window.windowTitle();
    EXPECT_TRUE(service.visibleWindowSummaries(12).contains(summary));
    EXPECT_TRUE(service.runningApplicationNames(20).contains(*focused->localizedName));
}

// A click at a point reaches the topmost window there: a stay-on-top window and an
// override-redirect pop-up over ours, but never the click-through cursor overlay.
TEST_F(X11ComputerControl, TheWindowAtAPointIsTheTopmostOneThatTakesTheClick)
{
    bringToFront();
    X11WindowList windows(display, applications);
    const QPoint point = centreOf(window.button);
    // No window at the point and a window without a title both come out as an empty string, so the
    // waits can compare titles directly.
    const auto titleAt = [&] { return windows.windowAt(point).value_or(WindowInfo{}).name.value_or(QString()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleAt() == window.windowTitle(); })) << titleAt().toStdString();
    EXPECT_EQ(windows.windowAt(point)->processId, getpid());

    X11ShellWindows shell;
    QWidget overlay(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                 | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    overlay.setAttribute(Qt::WA_ShowWithoutActivating);
    overlay.setWindowTitle(u"click-through"_s);
    // Reaches 40 pixels to each side of the point and stays up for the rest of the test, so the
    // later lookups have to see past it as well.
    overlay.setGeometry(QRect(point - QPoint(40, 40), QSize(80, 80)));
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    // Asks the server itself to let input through, on top of the Qt flag set above.
    shell.setInputTransparent(overlay.windowHandle(), true);

    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.setWindowTitle(u"stays on top"_s);
    onTop.setGeometry(QRect(point - QPoint(60, 30), QSize(120, 60)));
    onTop.setAttribute(Qt::WA_ShowWithoutActivating);
    onTop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&onTop));
    EXPECT_TRUE(QTest::qWaitFor([&] { return titleAt() == u"stays on top"_s; })) << titleAt().toStdString();
    onTop.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return titleAt() == window.windowTitle(); })) << "the overlay lets it through";

    // The window manager does not manage such a window and so does not list it among its clients;
    // it can only be found through the server's own windows.
    QWidget popup(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    popup.setWindowTitle(u"override redirect"_s);
    popup.setGeometry(QRect(point - QPoint(20, 20), QSize(40, 40)));
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    EXPECT_TRUE(QTest::qWaitFor([&] { return titleAt() == u"override redirect"_s; })) << titleAt().toStdString();
    EXPECT_FALSE(windows.windowAt(QPoint(-5, -5)).has_value()) << "nothing is off the screen";
}

// The backend's events reach the window that has the pointer or the focus.
TEST_F(X11ComputerControl, ClickTypeShortcutAndScrollReachOurWindow)
{
    bringToFront();
    XTestInputEvents input(display);
    ASSERT_TRUE(input.isAvailable());

    ASSERT_TRUE(input.postLeftClick(centreOf(window.button)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.clicks == 1; }));

    // The field gets its focus from a real click and not from setFocus, so this also proves that
    // the click landed where it was aimed.
    ASSERT_TRUE(input.postLeftClick(centreOf(window.edit)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.edit->hasFocus(); }));
    const QString typed = u"Hi wörld ✓ A1"_s;
    // The input takes one character at a time, and the sample mixes plain and shifted letters with
    // signs that many layouts have no key for, such as the check mark.
    for (const QString &character : text::graphemes(typed))
        ASSERT_TRUE(input.postCharacter(character));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.edit->text() == typed; })) << window.edit->text().toStdString();

    // The flag adds Control, so this is the Ctrl+L the probe counts. It is sent while the line
    // edit still has the focus.
    ASSERT_TRUE(input.postKey(InputEvents::KeyCode::l, true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.shortcuts == 1; }));

    // The wheel goes where the X server has the pointer, and the pointer goes where it is told.
    const QPoint overList = window.list->viewport()->mapToGlobal(window.list->viewport()->rect().center());
    QCursor::setPos(overList);
    // The wheel event goes to the window under the pointer, so scrolling before the pointer has
    // arrived could move another widget, or none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == overList; }));
    QScrollBar *bar = window.list->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    // Negative lines scroll towards the end: the value has to rise from 0 and then, with positive
    // lines, fall below where it stopped. Only the direction is checked, as the distance for a
    // line depends on the widget and its settings.
    ASSERT_TRUE(input.postScrollLines(-6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }));
    const int down = bar->value();
    ASSERT_TRUE(input.postScrollLines(6));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() < down; }));
    const QPoint aside = centreOf(window.button);
    ASSERT_TRUE(input.movePointer(aside));
    EXPECT_TRUE(QTest::qWaitFor([&] { return input.pointerPosition() == std::optional<QPointF>(aside); }));
}

// Some window managers write their stacking list top first, against the standard's order;
// the order of the windows comes from the X server's own stacking instead.
TEST_F(X11ComputerControl, WindowOrderFollowsTheServersStacking)
{
    QWidget below, above;
    below.setWindowTitle(window.windowTitle() + u" (below)"_s);
    above.setWindowTitle(window.windowTitle() + u" (above)"_s);
    for (QWidget *w : {&below, &above}) {
        w->resize(200, 120);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    // Activation brings this window to the front, which settles the order of the two before it is
    // looked at.
    ASSERT_TRUE(display->activate(above.winId()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&above));

    X11WindowList windows(display, applications);
    // A window that is not listed gets the length of the list as its place, so a missing upper
    // window cannot pass for the one in front.
    const auto order = [&] {
        const auto listed = windows.onScreenWindows().value_or(QList<WindowInfo>{});
        const auto at = [&](const QWidget &w) {
            return std::find_if(listed.begin(), listed.end(), [&](const WindowInfo &i) { return i.name == w.windowTitle(); })
                   - listed.begin();
        };
        return std::pair(at(above), at(below));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return order().first < order().second; }));

    // The list written the other way round does not change what is in front.
    const auto stacking = display->listProperty(display->root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    ASSERT_TRUE(stacking.has_value());
    // The property is written from the bottom up, so reading it backwards puts the top window
    // first: below, above becomes above, below.
    std::vector<unsigned long> topFirst(stacking->rbegin(), stacking->rend());
    XChangeProperty(display->display(), display->root(), display->atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(topFirst.data()), int(topFirst.size()));
    XSync(display->display(), False);
    // Read once and without a wait: the window manager may write its own list again at its next
    // change, and the order has to be right while the reversed one is in place.
    const auto [front, back] = order();
    EXPECT_LT(front, back);
    const auto listed = windows.onScreenWindows().value_or(QList<WindowInfo>{});
    // Makes sure that the place is a real entry and not the "not listed" value before it is used
    // as an index.
    ASSERT_LT(front, listed.size());
    EXPECT_EQ(listed[front].processId, getpid());
    // At least the 200 pixels asked for, as the frame may include the window manager's borders.
    EXPECT_TRUE(listed[front].frame.has_value() && listed[front].frame->width() >= 200) << "the window's frame";
}

// A line break written as CR LF is one character, and arrives as one line break.
TEST_F(X11ComputerControl, CarriageReturnLineFeedIsOneLineBreak)
{
    bringToFront();
    window.notes->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.notes->hasFocus(); }));
    XTestInputEvents input(display);
    // The pair is passed as a single string, as splitting text into graphemes gives it. Typed as
    // two breaks, it would make the text "a\n\nb\nc".
    for (const QString &character : {u"a"_s, u"\r\n"_s, u"b"_s, u"\n"_s, u"c"_s})
        ASSERT_TRUE(input.postCharacter(character));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.notes->toPlainText() == u"a\nb\nc"_s; }))
        << window.notes->toPlainText().toStdString();
}

// The key codes borrowed for characters no key types are given back once typing stops.
TEST_F(X11ComputerControl, BorrowedKeyCodesAreRestored)
{
    bringToFront();
    window.edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.edit->hasFocus(); }));
    // Searches the server's whole key map, every symbol of every key code. With codes 8 to 255 and
    // 7 symbols for each, that is 248 * 7 = 1736 entries. The map is asked for anew at each call
    // and has to be released with XFree.
    const auto mapped = [&](unsigned long keysym) {
        Display *d = display->display();
        int min = 0, max = 0, per = 0;
        XDisplayKeycodes(d, &min, &max);
        KeySym *map = XGetKeyboardMapping(d, ::KeyCode(min), max - min + 1, &per);
        bool found = false;
        for (int i = 0; map && i < (max - min + 1) * per; ++i)
            found = found || map[i] == keysym;
        if (map)
            XFree(map);
        return found;
    };
    // X writes a character that has no older symbol of its own as 0x01000000 plus its code point;
    // the check mark is U+2713.
    const unsigned long check = 0x01002713;
    // If the layout already had a key for the check mark, nothing would need to be borrowed and
    // the test would prove nothing.
    ASSERT_FALSE(mapped(check));
    {
        XTestInputEvents input(display);
        ASSERT_TRUE(input.postCharacter(u"✓"_s));
        // The symbol has to stay in the map until the window has looked the key up; taken out
        // sooner, the code would no longer give the check mark.
        EXPECT_TRUE(mapped(check));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.edit->text() == u"✓"_s; }));
        // Waits while the input object is still alive, so it is the delayed restore that is tested
        // here and not the destructor. Four times the delay leaves room for a slow machine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !mapped(check); }, XTestInputEvents::restoreDelayMs * 4));
    }
    // The object is gone by now, and its destruction must not have put the symbol back.
    EXPECT_FALSE(mapped(check));
}

} // namespace
} // namespace tavro::test
