/*
 * Runs the global shortcuts against a live X server: key presses are posted through XTEST, and the
 * commands that come back as activated signals are compared with an expected list. The tests that
 * press keys connect a spy first, then install an X11GlobalShortcuts and check which grabs it
 * reports. Presses and signals travel asynchronously, so such a test ends its input with a chord
 * that must run a command and waits for that one before judging the whole list. SetUp skips the
 * test when there is no X server.
 */
#include "platform/linux/X11Display.h"
#include "platform/linux/X11GlobalShortcuts.h"

#include "support/Desktop.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace tavro;

namespace tavro {
inline void PrintTo(ShortcutCommand command, std::ostream *os) { *os << toText(command).toStdString(); }
} // namespace tavro

namespace {

// Presses keys through XTEST on a connection of the test's own, as if from the keyboard.
class Keyboard {
public:
    Keyboard()
        : m_x(X11Display::open())
    {
    }
    // Has to be checked before any other member is used: they go through m_x, which is null when
    // the display could not be opened.
    bool ok() const { return m_x != nullptr; }
    Display *display() const { return m_x->display(); }
    unsigned long root() const { return m_x->root(); }

    unsigned int code(KeySym keysym) const { return XKeysymToKeycode(display(), keysym); }
    // The server waits delayMs before it handles the event. Xlib only queues the request, so
    // callers of down() and up() must sync before they wait for an effect.
    void down(KeySym keysym, unsigned long delayMs = 0) { XTestFakeKeyEvent(display(), code(keysym), True, delayMs); }
    void up(KeySym keysym) { XTestFakeKeyEvent(display(), code(keysym), False, 0); }

    // Holds the modifiers, taps the key, lets go in reverse order. The small delay gives
    // each chord its own server time, as a person's presses have.
    void chord(std::initializer_list<KeySym> modifiers, KeySym key)
    {
        bool first = true;
        for (KeySym m : modifiers) {
            // Only the first modifier carries the delay: Control+Alt+L becomes Control down after
            // 2 ms, then Alt down, L down, L up, Alt up and Control up with none.
            down(m, first ? 2 : 0);
            first = false;
        }
        down(key);
        up(key);
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
            up(*it);
        // Returns once the server has processed the keys, which does not mean the shortcuts have
        // seen them; tests still wait for the signals.
        XSync(display(), False);
    }

private:
    std::shared_ptr<X11Display> m_x;
};

QList<ShortcutCommand> commands(const QSignalSpy &spy)
{
    QList<ShortcutCommand> list;
    for (const QList<QVariant> &args : spy)
        list.append(args.at(0).value<ShortcutCommand>());
    return list;
}

// Waits until the last chord pressed has come through: everything the earlier ones caused
// came before it.
bool waitForLast(const QSignalSpy &spy, ShortcutCommand last, qsizetype atLeast)
{
    // The size test comes first so that last() is not called on an empty spy, which needs atLeast
    // to be 1 or more. The count also matters when the last command occurs earlier too: for L, M,
    // Space, L a count of 4 keeps the first L from ending the wait.
    return QTest::qWaitFor(
        [&] { return spy.size() >= atLeast && spy.last().at(0).value<ShortcutCommand>() == last; }, 5000);
}

const QList<ShortcutGrab> allReady{{ShortcutCommand::lookAtScreen, ShortcutAvailability::ready},
                                   {ShortcutCommand::chatBarAtMouse, ShortcutAvailability::ready},
                                   {ShortcutCommand::toggleTalk, ShortcutAvailability::ready}};

class GlobalShortcutsDesktop : public ::testing::Test {
protected:
    // Whether another program could take the combination now (it gives it back at once).
    bool canGrab(int keycode, unsigned int modifiers)
    {
        // XGrabKey has no reply, so a refusal comes back only as an X error, which the trap
        // catches. The ungrab afterwards concerns this one modifier set and leaves other clients'
        // grabs alone.
        X11ErrorTrap trap(keyboard.display());
        XGrabKey(keyboard.display(), keycode, modifiers, keyboard.root(), False, GrabModeAsync, GrabModeAsync);
        const bool ok = trap.ok();
        XUngrabKey(keyboard.display(), keycode, modifiers, keyboard.root());
        return ok;
    }

    void SetUp() override
    {
        if (!test::onXServer())
            GTEST_SKIP() << "needs an X server (run scripts/test)";
        ASSERT_TRUE(keyboard.ok());
    }
    Keyboard keyboard;
};

TEST_F(GlobalShortcutsDesktop, KeyPositionsAreTheUsLayoutsLMAndSpace)
{
    for (const auto &[keysym, command] : {std::pair{XK_l, ShortcutCommand::lookAtScreen},
                                          std::pair{XK_m, ShortcutCommand::chatBarAtMouse},
                                          std::pair{XK_space, ShortcutCommand::toggleTalk}}) {
        // The keycode comes from the server's layout, so the test passes only where l, m and space
        // lie on the keys that shortcutCommand() knows. X keycodes end at 255 and fit the cast.
        const auto keycode = std::uint8_t(keyboard.code(keysym));
        EXPECT_EQ(x11keys::shortcutCommand(x11keys::controlMask | x11keys::altMask, keycode), command);
    }
}

TEST_F(GlobalShortcutsDesktop, EachCombinationRunsItsCommandOnce)
{
    X11GlobalShortcuts shortcuts;
    QSignalSpy spy(&shortcuts, &GlobalShortcuts::activated);
    ASSERT_EQ(shortcuts.install(), allReady);

    keyboard.chord({XK_Control_L, XK_Alt_L}, XK_l);
    keyboard.chord({XK_Control_L, XK_Alt_L}, XK_m);
    keyboard.chord({XK_Control_L, XK_Alt_L}, XK_space);
    keyboard.chord({XK_Control_L, XK_Alt_L}, XK_l); // last: anything the others caused has arrived
    ASSERT_TRUE(waitForLast(spy, ShortcutCommand::lookAtScreen, 4));
    EXPECT_EQ(commands(spy), (QList<ShortcutCommand>{ShortcutCommand::lookAtScreen, ShortcutCommand::chatBarAtMouse,
                                                     ShortcutCommand::toggleTalk, ShortcutCommand::lookAtScreen}));
}

TEST_F(GlobalShortcutsDesktop, IgnorableModifiersCountAndOtherChordsDoNothing)
{
    X11GlobalShortcuts shortcuts;
    QSignalSpy spy(&shortcuts, &GlobalShortcuts::activated);
    ASSERT_EQ(shortcuts.install(), allReady);

    // The first three chords lack Control or Alt and must run nothing. The last two have both plus
    // Shift or Super, so five chords give two commands, and the closing one gives waitForLast()
    // something to wait for.
    keyboard.chord({XK_Control_L}, XK_m);
    keyboard.chord({XK_Alt_L}, XK_m);
    keyboard.chord({XK_Super_L, XK_Alt_L}, XK_m);
    keyboard.chord({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_space);
    keyboard.chord({XK_Control_L, XK_Alt_L, XK_Super_L}, XK_m);
    ASSERT_TRUE(waitForLast(spy, ShortcutCommand::chatBarAtMouse, 2));
    EXPECT_EQ(commands(spy), (QList<ShortcutCommand>{ShortcutCommand::toggleTalk, ShortcutCommand::chatBarAtMouse}));
}

// Counts the presses of one key that reach the root window, before the shortcuts see them.
class RootPresses : public QAbstractNativeEventFilter {
public:
    explicit RootPresses(std::uint8_t keycode)
        : m_keycode(keycode)
    {
    }
    int presses = 0;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_key_press_event_t *>(message);
        // The top bit of response_type marks events made with SendEvent and is masked off; detail
        // holds the keycode.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS && event->detail == m_keycode)
            ++presses;
        return false;
    }

private:
    std::uint8_t m_keycode;
};

// A held key: the server repeats it (fast here) until it is let go.
TEST_F(GlobalShortcutsDesktop, HeldKeyRunsItsCommandOnce)
{
    // The repeat rate belongs to the server, not to this connection, so it is saved here and put
    // back once the keys are released.
    unsigned int delay = 0, interval = 0;
    ASSERT_TRUE(XkbGetAutoRepeatRate(keyboard.display(), XkbUseCoreKbd, &delay, &interval));
    XAutoRepeatOn(keyboard.display());
    // Repeats start after 30 ms and follow every 10 ms, so the fourth press, the first plus three
    // repeats, is due about 50 ms in.
    XkbSetAutoRepeatRate(keyboard.display(), XkbUseCoreKbd, 30, 10);
    XSync(keyboard.display(), False);

    X11GlobalShortcuts shortcuts;
    QSignalSpy spy(&shortcuts, &GlobalShortcuts::activated);
    ASSERT_EQ(shortcuts.install(), allReady);
    RootPresses presses(std::uint8_t(keyboard.code(XK_space)));
    qGuiApp->installNativeEventFilter(&presses); // the last filter installed sees events first

    keyboard.down(XK_Control_L, 2);
    keyboard.down(XK_Alt_L);
    keyboard.down(XK_space);
    XSync(keyboard.display(), False);
    // Kept in a variable rather than asserted: returning here would leave the keys held down and
    // the fast rate set on the server.
    const bool repeated = QTest::qWaitFor([&] { return presses.presses >= 4; }, 5000);
    keyboard.up(XK_space);
    keyboard.up(XK_Alt_L);
    keyboard.up(XK_Control_L);
    XkbSetAutoRepeatRate(keyboard.display(), XkbUseCoreKbd, delay, interval);
    keyboard.chord({XK_Control_L, XK_Alt_L}, XK_m);
    const bool arrived = waitForLast(spy, ShortcutCommand::chatBarAtMouse, 2);
    qGuiApp->removeNativeEventFilter(&presses);
    ASSERT_TRUE(arrived);

    // Without repeats, a single toggleTalk would prove nothing about held keys.
    if (!repeated)
        GTEST_SKIP() << "this X server does not repeat held keys (" << presses.presses << " presses)";
    EXPECT_EQ(commands(spy), (QList<ShortcutCommand>{ShortcutCommand::toggleTalk, ShortcutCommand::chatBarAtMouse}));
}

TEST_F(GlobalShortcutsDesktop, CombinationHeldByAnotherProgramIsReportedAndTheOthersWork)
{
    const unsigned int l = keyboard.code(XK_l);
    {
        // The keyboard's connection plays the other program. Its grab outlives the trap's scope
        // and covers Control+Alt with no further modifiers.
        X11ErrorTrap trap(keyboard.display());
        XGrabKey(keyboard.display(), int(l), ControlMask | Mod1Mask, keyboard.root(), False, GrabModeAsync,
                 GrabModeAsync);
        ASSERT_TRUE(trap.ok());
    }
    X11GlobalShortcuts shortcuts;
    QSignalSpy spy(&shortcuts, &GlobalShortcuts::activated);
    EXPECT_EQ(shortcuts.install(),
              (QList<ShortcutGrab>{{ShortcutCommand::lookAtScreen, ShortcutAvailability::heldByAnotherProgram},
                                   {ShortcutCommand::chatBarAtMouse, ShortcutAvailability::ready},
                                   {ShortcutCommand::toggleTalk, ShortcutAvailability::ready}}));

    // Given back whole, not kept in part: another program can take L with Shift too.
    EXPECT_TRUE(canGrab(int(l), ControlMask | Mod1Mask | ShiftMask));

    // L goes to the grab above and must not show up as a command; had it come through, it would
    // stand before M in the list.
    keyboard.chord({XK_Control_L, XK_Alt_L}, XK_l);
    keyboard.chord({XK_Control_L, XK_Alt_L}, XK_m);
    ASSERT_TRUE(waitForLast(spy, ShortcutCommand::chatBarAtMouse, 1));
    EXPECT_EQ(commands(spy), QList<ShortcutCommand>{ShortcutCommand::chatBarAtMouse});
    XUngrabKey(keyboard.display(), int(l), ControlMask | Mod1Mask, keyboard.root());

    // Mod2 is added on purpose: while installed, the shortcuts must hold M with that extra
    // modifier too.
    EXPECT_FALSE(canGrab(int(keyboard.code(XK_m)), ControlMask | Mod1Mask | Mod2Mask));
    // Removed shortcuts are free for others again.
    shortcuts.remove();
    EXPECT_TRUE(canGrab(int(keyboard.code(XK_m)), ControlMask | Mod1Mask | Mod2Mask));
}

} // namespace
