/*
 * Sends synthetic pointer and keyboard input to the X server through XTEST. Clicks and the fixed
 * set of keys become fake events directly, while text goes code point by code point through
 * tapKeysym, which looks for a key in a freshly read keyboard map and otherwise lends the
 * character to an unused key code. The list of borrowed codes, the turn counter and the restore
 * timer carry that loan from one character to the next. Fake events are sent inside an
 * X11ErrorTrap, whose ok() becomes the result. The timer needs a running Qt event loop to fire.
 */
#include "platform/linux/XTestInputEvents.h"

#include "core/TextUtils.h"

#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcInput, "tavro.input")
}

namespace tavro {

namespace {

// The keyboard map as the server holds it now.
struct KeyboardMap {
    int minKeycode = 0;
    int perKeycode = 0;
    std::vector<KeySym> keysyms;
    int count = 0;

    // The table is one flat run of rows, perKeycode entries to a key code: with minKeycode 8 and 7
    // columns, code 10 column 1 is entry (10 - 8) * 7 + 1 = 15. The key code must lie in the range
    // that was read; only the column is checked.
    KeySym at(int keycode, int column) const
    {
        if (column >= perKeycode)
            return NoSymbol;
        return keysyms[std::size_t((keycode - minKeycode) * perKeycode + column)];
    }
};

std::optional<KeyboardMap> readKeyboardMap(Display *display)
{
    KeyboardMap map;
    int maxKeycode = 0;
    X11ErrorTrap trap(display);
    XDisplayKeycodes(display, &map.minKeycode, &maxKeycode);
    // Both ends of the range are key codes, so 8 to 255 gives 248.
    map.count = maxKeycode - map.minKeycode + 1;
    KeySym *raw = XGetKeyboardMapping(display, KeyCode(map.minKeycode), map.count, &map.perKeycode);
    if (!trap.ok() || !raw)
        return std::nullopt;
    // The array belongs to Xlib and goes back through XFree, so its entries are copied out first.
    map.keysyms.assign(raw, raw + std::size_t(map.count) * std::size_t(map.perKeycode));
    XFree(raw);
    return map;
}

// The keysym that types one code point.
KeySym keysymFor(char32_t cp)
{
    switch (cp) {
    case U'\n':
    case U'\r':
        return XK_Return;
    case U'\t':
        return XK_Tab;
    case U'\b':
        return XK_BackSpace;
    default:
        break;
    }
    // The remaining control characters type nothing; NoSymbol makes postCharacter refuse the whole
    // text before any of it is typed.
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0))
        return NoSymbol;
    // Latin-1 keysyms equal their code points, so U+00E9 is 0xE9. Above that X marks Unicode with
    // a high bit, so U+20AC becomes 0x010020AC.
    if (cp < 0x100)
        return KeySym(cp);
    return KeySym(0x01000000 | cp);
}

KeySym keysymFor(InputEvents::KeyCode key)
{
    using K = InputEvents::KeyCode;
    switch (key) {
    case K::a: return XK_a;
    case K::s: return XK_s;
    case K::c: return XK_c;
    case K::v: return XK_v;
    case K::w: return XK_w;
    case K::r: return XK_r;
    case K::l: return XK_l;
    case K::returnKey: return XK_Return;
    case K::tab: return XK_Tab;
    case K::escape: return XK_Escape;
    }
    return NoSymbol;
}

} // namespace

XTestInputEvents::XTestInputEvents(std::shared_ptr<X11Display> display)
    : m_display(std::move(display))
{
    if (m_display) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        X11ErrorTrap trap(m_display->display());
        const Bool present = XTestQueryExtension(m_display->display(), &eventBase, &errorBase, &major, &minor);
        // Accepts 2.2, 2.3 or 3.0 and turns down 2.1. The posting methods test this flag, directly
        // or through movePointer, before they send anything.
        m_available = trap.ok() && present && (major > 2 || (major == 2 && minor >= 2));
        if (!m_available)
            qCWarning(lcInput) << "the X server has no XTest 2.2: synthetic input is off";
    }
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(restoreDelayMs);
    QObject::connect(&m_restoreTimer, &QTimer::timeout, [this] { restoreBorrowedKeys(); });
}

XTestInputEvents::~XTestInputEvents()
{
    // A pending timer dies with the object, so codes still on loan are given back here.
    restoreBorrowedKeys();
}

void XTestInputEvents::drainEvents()
{
    // Keyboard-map changes are announced to every connection; nothing here reads them.
    Display *d = m_display->display();
    // XNextEvent blocks on an empty queue, hence the XPending test before each read.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
    }
}

bool XTestInputEvents::postLeftClick(QPointF point)
{
    return movePointer(point) && clickButton(Button1, 1);
}

bool XTestInputEvents::tapKeycode(unsigned int keycode, unsigned long modifierKeysym)
{
    Display *d = m_display->display();
    // The global type is Xlib's; a plain KeyCode in this class means the enum of InputEvents.
    // XKeysymToKeycode gives 0 when no key has the keysym, and the test below then refuses before
    // anything is pressed.
    const ::KeyCode modifier = modifierKeysym != NoSymbol ? XKeysymToKeycode(d, modifierKeysym) : 0;
    if (keycode == 0 || (modifierKeysym != NoSymbol && modifier == 0))
        return false;
    X11ErrorTrap trap(d);
    if (modifier)
        XTestFakeKeyEvent(d, modifier, True, CurrentTime);
    XTestFakeKeyEvent(d, keycode, True, CurrentTime);
    XTestFakeKeyEvent(d, keycode, False, CurrentTime);
    if (modifier)
        XTestFakeKeyEvent(d, modifier, False, CurrentTime);
    return trap.ok();
}

bool XTestInputEvents::postKey(KeyCode key, bool command)
{
    if (!m_available)
        return false;
    return tapKeycode(XKeysymToKeycode(m_display->display(), keysymFor(key)), command ? XK_Control_L : NoSymbol);
}

bool XTestInputEvents::tapKeysym(unsigned long keysym)
{
    Display *d = m_display->display();
    drainEvents();
    const auto map = readKeyboardMap(d);
    if (!map)
        return false;
    // A key that already types it, without or with Shift.
    for (int i = 0; i < map->count; ++i) {
        const int keycode = map->minKeycode + i;
        // A borrowed code carries its character only until the restore, so it does not count as a
        // real key.
        if (m_borrowed.contains(unsigned(keycode)))
            continue;
        // Column 0 is the plain key and column 1 the key with Shift; further columns are not
        // searched.
        if (map->at(keycode, 0) == keysym)
            return tapKeycode(unsigned(keycode), NoSymbol);
        if (map->at(keycode, 1) == keysym)
            return tapKeycode(unsigned(keycode), XK_Shift_L);
    }
    // Otherwise borrow a key code that types nothing, taking turns so a key still being
    // read by the application keeps its character a little longer.
    std::vector<unsigned int> spares;
    for (int i = 0; i < map->count; ++i) {
        const int keycode = map->minKeycode + i;
        bool empty = true;
        for (int col = 0; col < map->perKeycode && empty; ++col)
            empty = map->at(keycode, col) == NoSymbol;
        // Borrowed codes no longer look empty but stay in the turn, so the list of spares keeps
        // its order while typing goes on.
        if (empty || m_borrowed.contains(unsigned(keycode)))
            spares.push_back(unsigned(keycode));
        if (spares.size() >= 8)
            break;
    }
    if (spares.empty())
        return false;
    // With 8 spares, turns 0 to 7 use each code once and turn 8 comes back to the first.
    const unsigned int spare = spares[std::size_t(m_nextSpare++) % spares.size()];
    // The same keysym in both columns gives the same character whether or not Shift is held.
    KeySym both[2] = {KeySym(keysym), KeySym(keysym)};
    {
        X11ErrorTrap trap(d);
        XChangeKeyboardMapping(d, int(spare), 2, both, 1);
        if (!trap.ok())
            return false;
    }
    // Recorded before the tap, so the code is restored even when the tap fails.
    if (!m_borrowed.contains(spare))
        m_borrowed.append(spare);
    const bool ok = tapKeycode(spare, NoSymbol);
    // Starting a running timer begins its delay anew, so the restore waits for a pause in typing.
    m_restoreTimer.start();
    return ok;
}

bool XTestInputEvents::postCharacter(const QString &character)
{
    if (!m_available)
        return false;
    const std::u32string points = text::codePoints(character);
    if (points.empty())
        return false;
    std::vector<KeySym> keysyms;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t cp = points[i];
        // CR LF is one line break, not two.
        if (cp == U'\n' && i > 0 && points[i - 1] == U'\r')
            continue;
        const KeySym ks = keysymFor(cp);
        if (ks == NoSymbol)
            return false;
        keysyms.push_back(ks);
    }
    // A cluster of several code points (a letter and its accents, an emoji and its
    // modifiers) is typed one code point after the other.
    for (KeySym ks : keysyms) {
        if (!tapKeysym(ks))
            return false;
    }
    return true;
}

bool XTestInputEvents::clickButton(unsigned int button, int times)
{
    Display *d = m_display->display();
    X11ErrorTrap trap(d);
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    return trap.ok();
}

bool XTestInputEvents::postScrollLines(int lines)
{
    if (!m_available)
        return false;
    // Rounds up to whole wheel clicks: 1 to 3 lines give 1, 4 lines give (4 + 2) / 3 = 2, and 0
    // lines give 0, so no event is sent.
    const int clicks = (std::abs(lines) + 2) / 3;
    return clickButton(lines > 0 ? Button4 : Button5, clicks);
}

bool XTestInputEvents::movePointer(QPointF to)
{
    // Rounding a NaN or an infinity has no defined result, so these are refused first.
    if (!m_available || !std::isfinite(to.x()) || !std::isfinite(to.y()))
        return false;
    Display *d = m_display->display();
    X11ErrorTrap trap(d);
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent(d, -1, int(std::lround(to.x())), int(std::lround(to.y())), CurrentTime);
    return trap.ok();
}

std::optional<QPointF> XTestInputEvents::pointerPosition()
{
    if (!m_display)
        return std::nullopt;
    Display *d = m_display->display();
    X11ErrorTrap trap(d);
    Window root = 0, child = 0;
    int x = 0, y = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    // The query returns False when the pointer is on another screen than this root window's.
    const Bool onScreen = XQueryPointer(d, m_display->root(), &root, &child, &x, &y, &winX, &winY, &mask);
    if (!trap.ok() || !onScreen)
        return std::nullopt;
    return QPointF(x, y);
}

void XTestInputEvents::restoreBorrowedKeys()
{
    m_restoreTimer.stop();
    if (m_borrowed.isEmpty() || !m_display)
        return;
    Display *d = m_display->display();
    X11ErrorTrap trap(d);
    for (unsigned int keycode : std::as_const(m_borrowed)) {
        // Two empty columns make the code read as unused again, so a later tapKeysym can find it
        // as a spare.
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, int(keycode), 2, none, 1);
    }
    trap.ok();
    m_borrowed.clear();
    drainEvents();
}

} // namespace tavro
