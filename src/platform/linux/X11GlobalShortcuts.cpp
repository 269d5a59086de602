/*
 * Takes a table of key combinations from the X server for the whole desktop and turns their
 * presses into the activated signal. install() grabs every combination under several modifier sets
 * and reports how each one fared; remove() gives them back. The list of grabbed commands links the
 * two with the event filter, which acts only on combinations that were grabbed completely.
 * Everything runs on Qt's own connection, without which install() reports failure for all of them.
 */
#include "platform/linux/X11GlobalShortcuts.h"

#include "platform/linux/QtX11Connection.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcShortcuts, "tavro.shortcuts")

constexpr std::uint8_t badAccess = 10;

// A round trip: the server has carried out every request sent before it, so a
// combination given back is free for other programs when install() or remove() returns.
void syncWithServer(xcb_connection_t *connection)
{
    // The focus is of no interest; any request with a reply would do, and the reply only has to be
    // freed.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

namespace tavro {

X11GlobalShortcuts::X11GlobalShortcuts(QObject *parent)
    : GlobalShortcuts(parent)
{
    if (const auto x11 = qtX11Connection()) {
        m_connection = x11->connection;
        m_root = x11->root;
    }
}

X11GlobalShortcuts::~X11GlobalShortcuts()
{
    // The grabs belong to Qt's connection, which can outlive this object, so they have to be given
    // back here.
    remove();
}

QList<ShortcutGrab> X11GlobalShortcuts::install()
{
    // Starts from nothing held, so a repeated call neither lists a command twice nor meets its own
    // earlier grabs.
    remove();
    QList<ShortcutGrab> report;
    if (!m_connection || !m_root) {
        qCWarning(lcShortcuts) << "no X connection: global shortcuts are not available";
        for (const auto &key : x11keys::shortcutKeys)
            report.append({key.command, ShortcutAvailability::failed});
        return report;
    }

    const auto modifierSets = x11keys::grabModifierSets();
    // Send every grab first and collect the answers afterwards: one wait for the server.
    std::vector<std::vector<xcb_void_cookie_t>> cookies;
    for (const auto &key : x11keys::shortcutKeys) {
        auto &forKey = cookies.emplace_back();
        for (std::uint16_t modifiers : modifierSets)
            forKey.push_back(xcb_grab_key_checked(m_connection, 0, m_root, modifiers, key.keycode,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    // The cookies were stored in the order of the table, so one index serves both.
    for (std::size_t k = 0; k < x11keys::shortcutKeys.size(); ++k) {
        const auto &key = x11keys::shortcutKeys[k];
        ShortcutAvailability availability = ShortcutAvailability::ready;
        for (const xcb_void_cookie_t cookie : cookies[k]) {
            // Every cookie is checked, even after a failure, because an error left uncollected
            // would stay with XCB.
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                const bool heldElsewhere = error->error_code == badAccess;
                // Held elsewhere outweighs other failures, whatever their order: with errors 8,
                // 10, 8 the state goes from ready to failed to heldByAnotherProgram and stays
                // there.
                if (availability == ShortcutAvailability::ready || heldElsewhere)
                    availability = heldElsewhere ? ShortcutAvailability::heldByAnotherProgram
                                                 : ShortcutAvailability::failed;
                if (!heldElsewhere)
                    qCWarning(lcShortcuts) << "grabbing" << toText(key.command) << "failed with X error"
                                           << error->error_code;
                std::free(error);
            }
        }
        // A command counts as grabbed only if every modifier set succeeded. Otherwise all sets are
        // released without tracking which were held, as releasing a grab one does not have is no
        // error.
        if (availability == ShortcutAvailability::ready) {
            m_grabbed.append(key.command);
        } else {
            // Half a combination would work with Num Lock on and not off: give it all back.
            for (std::uint16_t modifiers : modifierSets)
                xcb_ungrab_key(m_connection, key.keycode, m_root, modifiers);
            if (availability == ShortcutAvailability::heldByAnotherProgram)
                qCWarning(lcShortcuts) << toText(key.command) << "is held by another program";
        }
        report.append({key.command, availability});
    }
    syncWithServer(m_connection);

    // With nothing grabbed there is nothing to filter, so Qt's events are left alone.
    if (!m_grabbed.isEmpty() && !m_filterInstalled) {
        qGuiApp->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return report;
}

void X11GlobalShortcuts::remove()
{
    // The application object may already be gone when this runs from the destructor at exit.
    if (m_filterInstalled && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    m_filterInstalled = false;
    // Only completely grabbed commands need releasing; install() has already given back the
    // others.
    if (m_connection && !m_grabbed.isEmpty()) {
        for (const auto &key : x11keys::shortcutKeys) {
            if (!m_grabbed.contains(key.command))
                continue;
            for (std::uint16_t modifiers : x11keys::grabModifierSets())
                xcb_ungrab_key(m_connection, key.keycode, m_root, modifiers);
        }
        syncWithServer(m_connection);
    }
    m_grabbed.clear();
}

bool X11GlobalShortcuts::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events that another client sent, so it is masked off to leave the
    // type.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release share one layout.
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    // The grabs are on the root window, so a key event for any other window is ordinary typing and
    // goes on to Qt.
    if (key->event != m_root)
        return false;
    if (type == XCB_KEY_RELEASE) {
        // The modifiers may be let go first, so a release counts by its key alone.
        for (const auto &shortcut : x11keys::shortcutKeys) {
            if (shortcut.keycode == key->detail && m_grabbed.contains(shortcut.command)) {
                m_held.release(key->detail, key->time);
                // True ends the event here, so Qt does not see it.
                return true;
            }
        }
        return false;
    }
    const auto command = x11keys::shortcutCommand(key->state, key->detail);
    if (!command || !m_grabbed.contains(*command))
        return false;
    // The key and its time decide whether this press counts. One that does not is still consumed,
    // but emits nothing.
    if (m_held.press(key->detail, key->time)) {
        // Handlers open windows and talk to the model: run them outside Qt's X event handling.
        QMetaObject::invokeMethod(
            this, [this, c = *command] { emit activated(c); }, Qt::QueuedConnection);
    }
    return true;
}

} // namespace tavro
