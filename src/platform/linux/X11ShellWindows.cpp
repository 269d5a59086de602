/*
 * Puts window-manager hints, click-through and outlines on the program's Qt windows by sending X
 * requests over Qt's connection. The constructor obtains that connection; the public calls test it
 * first, and those that shape windows test m_hasShape too, returning early when either is missing.
 * makeFloating, makeSticky and setInputTransparent record their window in m_own, the list
 * setPassingInput walks to let input through for a while. makeFloating also enters the window in
 * m_moved, against which the native event filter checks notices before Qt handles them.
 */
#include "platform/linux/X11ShellWindows.h"

#include "platform/linux/QtX11Connection.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRect>
#include <QScreen>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcShell, "tavro.shell")

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
constexpr std::uint32_t netWmStateAdd = 1;
constexpr std::uint32_t sourceApplication = 1;

// Whether a ConfigureNotify tells Qt nothing it does not hold: the window is shown unscaled,
// on the screen it belongs to, and Qt's geometry is the notice's. Scaled windows round
// between Qt's points and the server's pixels, so Qt judges those itself.
bool confirmsHeldGeometry(QRect held, qreal devicePixelRatio, bool exposed, QRect screen, QRect notice)
{
    // The centre test lets Qt see a move onto another screen: on a screen 1920 wide starting at 0,
    // a window at x 1900 and 100 wide has its centre at 1949, so its notice goes to Qt. A null
    // screen rectangle contains no point and gives false.
    return exposed && devicePixelRatio == 1.0 && held == notice && screen.contains(held.center());
}

// Waits for the answers to requests sent together and logs the failures.
bool allSucceeded(xcb_connection_t *connection, const std::vector<xcb_void_cookie_t> &cookies, const char *what)
{
    bool ok = true;
    // The cookies must come from the _checked requests. The loop goes on after a failure so that
    // each error is collected and freed, though only the first is logged.
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            if (ok)
                qCWarning(lcShell) << what << "failed with X error" << error->error_code;
            ok = false;
            std::free(error);
        }
    }
    return ok;
}

} // namespace

namespace tavro {

X11ShellWindows::X11ShellWindows()
{
    const auto x11 = qtX11Connection();
    // Leaving here keeps m_connection null, which the public methods take as the sign to do
    // nothing.
    if (!x11) {
        qCWarning(lcShell) << "not on X: floating-window hints, click-through and shapes are not available";
        return;
    }
    m_connection = x11->connection;
    m_root = x11->root;
    m_screenNumber = x11->screenNumber;
    // The reply belongs to xcb's own cache for the connection, so it is not freed, unlike the
    // replies elsewhere in this file.
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(m_connection, &xcb_shape_id);
    m_hasShape = shape && shape->present;
    if (!m_hasShape)
        qCWarning(lcShell) << "the X server has no Shape extension: windows cannot be input-transparent or shaped";
}

std::uint32_t X11ShellWindows::atom(const char *name) const
{
    const QByteArray key(name);
    if (const auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    // The 0 asks the server to create the atom if it does not exist yet. This waits for a round
    // trip, which the cache saves on later calls for the same name.
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, key.size(), key.constData()), nullptr);
    const std::uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    // A failed request gives 0 and is not cached, so the next call asks again.
    if (value)
        m_atoms.insert(key, value);
    return value;
}

X11ShellWindows::~X11ShellWindows()
{
    // The application object may already be gone at this point, so it is tested before use.
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11ShellWindows::remember(QWindow *window)
{
    // A QPointer turns null when its window is destroyed; dropping those entries here keeps the
    // list from growing with dead windows.
    m_own.removeIf([](const OwnWindow &w) { return !w.window; });
    for (const OwnWindow &w : std::as_const(m_own))
        if (w.window == window)
            return;
    m_own.append({window, false});
}

void X11ShellWindows::makeFloating(QWindow *window)
{
    if (!m_connection || !window)
        return;
    remember(window);
    watchMoves(window);
    addStates(window,
              {atom("_NET_WM_STATE_STICKY"), atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_SKIP_TASKBAR"),
               atom("_NET_WM_STATE_SKIP_PAGER")},
              "making a window float");
}

void X11ShellWindows::watchMoves(QWindow *window)
{
    // m_filtering keeps the filter installed once however many windows are watched, and tells the
    // destructor whether there is one to remove.
    if (!m_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
    // winId() creates the native window if there is none yet, so the id is valid for the requests
    // that follow.
    const auto id = std::uint32_t(window->winId());
    MovedWindow moved{window, true};
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, id), nullptr)) {
        // A window manager may already have put the window in a frame, so the parent is asked for
        // now; later changes arrive as ReparentNotify. If the query fails, the window counts as on
        // the root.
        moved.onRoot = tree->parent == m_root;
        std::free(tree);
    }
    m_moved.insert(id, moved);
}

bool X11ShellWindows::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // The filter sees the application's native events, so it leaves at once when it has nothing to
    // watch. Returning false passes an event on to Qt; true ends its handling here.
    if (m_moved.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit of response_type marks an event sent by another client with SendEvent; the rest
    // is the event's kind.
    const std::uint8_t kind = event->response_type & 0x7f;
    const bool synthetic = event->response_type & 0x80;
    if (kind == XCB_REPARENT_NOTIFY) {
        const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
        if (const auto it = m_moved.find(reparent->window); it != m_moved.end() && reparent->event == reparent->window)
            it->onRoot = reparent->parent == m_root;
        return false;
    }
    if (kind != XCB_CONFIGURE_NOTIFY)
        return false;
    const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
    // The same change can also be reported through the parent, with event naming the parent; only
    // the notice delivered to the window itself is considered.
    if (configure->event != configure->window)
        return false;
    const auto it = m_moved.find(configure->window);
    if (it == m_moved.end())
        return false;
    QWindow *window = it->window;
    if (!window) {
        // The QWindow was destroyed. Its entry goes now, since the server may give the id to
        // another window later.
        m_moved.erase(it);
        return false;
    }
    // A window manager's own notice gives root coordinates; the server's gives the parent's.
    if (!synthetic && !it->onRoot)
        return false;
    const QScreen *screen = window->screen();
    return confirmsHeldGeometry(window->geometry(), window->devicePixelRatio(), window->isExposed(),
                                screen ? screen->geometry() : QRect(),
                                QRect(configure->x, configure->y, configure->width, configure->height));
}

void X11ShellWindows::makeSticky(QWindow *window)
{
    if (!m_connection || !window)
        return;
    remember(window);
    addStates(window, {atom("_NET_WM_STATE_STICKY")}, "putting a window on every desktop");
}

void X11ShellWindows::addStates(QWindow *window, const std::vector<std::uint32_t> &states, const char *what)
{
    // A window's hints are set in two ways: written as properties while it is unmapped, or
    // requested by message once it is mapped. Failures are logged and not returned.
    const auto id = std::uint32_t(window->winId());
    const std::uint32_t netWmState = atom("_NET_WM_STATE");
    const std::uint32_t netWmDesktop = atom("_NET_WM_DESKTOP");

    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr);
    if (!attributes) {
        qCWarning(lcShell) << what << "failed: the window is gone";
        return;
    }
    // A window that is mapped under an unmapped ancestor is reported as unviewable, and counts as
    // mapped here.
    const bool mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);

    std::vector<xcb_void_cookie_t> cookies;
    if (!mapped) {
        // The window manager reads these when the window is first mapped; keep what Qt set.
        std::vector<std::uint32_t> merged;
        if (xcb_get_property_reply_t *current = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, id, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr)) {
            // A missing property comes back with another type and format, which leaves merged
            // empty. The value length is in bytes, hence the division by four.
            if (current->format == 32 && current->type == XCB_ATOM_ATOM) {
                const auto *items = static_cast<const std::uint32_t *>(xcb_get_property_value(current));
                merged.assign(items, items + xcb_get_property_value_length(current) / 4);
            }
            std::free(current);
        }
        for (std::uint32_t state : states) {
            if (std::find(merged.begin(), merged.end(), state) == merged.end())
                merged.push_back(state);
        }
        // Replace mode overwrites the whole list, so merged must hold the states already there as
        // well as the new ones.
        cookies.push_back(xcb_change_property_checked(m_connection, XCB_PROP_MODE_REPLACE, id, netWmState,
                                                      XCB_ATOM_ATOM, 32, std::uint32_t(merged.size()),
                                                      merged.data()));
        cookies.push_back(xcb_change_property_checked(m_connection, XCB_PROP_MODE_REPLACE, id, netWmDesktop,
                                                      XCB_ATOM_CARDINAL, 32, 1, &allDesktops));
    } else {
        // A mapped window's state belongs to the window manager: ask it.
        auto send = [&](std::uint32_t type, std::array<std::uint32_t, 5> data) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = type;
            for (std::size_t i = 0; i < data.size(); ++i)
                event.data.data32[i] = data[i];
            // EWMH wants these requests sent to the root with both substructure masks, which is
            // how the window manager receives them. A successful check means the server took the
            // event, not that the window manager acted on it.
            cookies.push_back(xcb_send_event_checked(
                m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                reinterpret_cast<const char *>(&event)));
        };
        // A message carries two states.
        for (std::size_t i = 0; i < states.size(); i += 2)
            send(netWmState, {netWmStateAdd, states[i], i + 1 < states.size() ? states[i + 1] : 0, sourceApplication, 0});
        // In this message the desktop comes first and the source second, whereas a state message
        // has its source in the fourth place.
        send(netWmDesktop, {allDesktops, sourceApplication, 0, 0, 0});
    }
    allSucceeded(m_connection, cookies, what);
}

bool X11ShellWindows::setInputShapeEmpty(std::uint32_t id, bool empty)
{
    // An empty input shape lets every pointer event fall through; no mask restores the default.
    const xcb_void_cookie_t cookie
        = empty ? xcb_shape_rectangles_checked(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                               XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0, nullptr)
                : xcb_shape_mask_checked(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, 0);
    return allSucceeded(m_connection, {cookie}, "setting a window's input shape");
}

void X11ShellWindows::setInputTransparent(QWindow *window, bool transparent)
{
    if (!m_connection || !m_hasShape || !window)
        return;
    remember(window);
    for (OwnWindow &w : m_own)
        if (w.window == window)
            w.transparent = transparent;
    const auto id = std::uint32_t(window->winId());
    // Taking the id off m_passing makes the shape set below outlast passing: a window emptied by
    // setPassingInput(true) and then made transparent stays so after setPassingInput(false).
    m_passing.removeAll(id);
    setInputShapeEmpty(id, transparent);
}

void X11ShellWindows::setPassingInput(bool passing)
{
    if (!m_connection || !m_hasShape)
        return;
    if (!passing) {
        // The exchange empties m_passing before the loop, so a second call with false restores
        // nothing again.
        for (const std::uint32_t id : std::exchange(m_passing, {}))
            setInputShapeEmpty(id, false); // a window that is gone only logs
        return;
    }
    m_own.removeIf([](const OwnWindow &w) { return !w.window; });
    for (const OwnWindow &w : std::as_const(m_own)) {
        // A window not made yet takes no input either.
        if (w.transparent || !w.window->handle())
            continue;
        const auto id = std::uint32_t(w.window->winId());
        // Repeated calls with true only touch windows not yet emptied, and an id is kept only if
        // the request worked, so a failed one is tried again next time.
        if (!m_passing.contains(id) && setInputShapeEmpty(id, true))
            m_passing.append(id);
    }
}

bool X11ShellWindows::hasCompositor() const
{
    if (!m_connection)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen number>.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    // For screen 0 the name is _NET_WM_CM_S0. The owner is asked for on each call, so a compositor
    // that starts or stops is noticed.
    const std::uint32_t selection = atom(name.constData());
    if (!selection)
        return false;
    xcb_get_selection_owner_reply_t *reply
        = xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

void X11ShellWindows::applyShape(QWindow *window, const QRegion &shape)
{
    if (!m_connection || !m_hasShape || !window)
        return;
    const auto id = std::uint32_t(window->winId());
    // An empty region means no shaping rather than an invisible window: the None mask gives back
    // the plain rectangular outline.
    if (shape.isEmpty() || hasCompositor()) {
        allSucceeded(m_connection, {xcb_shape_mask_checked(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, 0)},
                     "clearing a window's shape");
        return;
    }
    const qreal ratio = window->devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect &r : shape) {
        // Rounding outwards keeps partly covered pixels: at ratio 1.5, a 3 by 3 rectangle at (1,
        // 1) spans 1.5 to 6 and becomes 5 by 5 at (1, 1).
        const QRect device = QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        rectangles.push_back({std::int16_t(device.x()), std::int16_t(device.y()), std::uint16_t(device.width()),
                              std::uint16_t(device.height())});
    }
    allSucceeded(m_connection,
                 {xcb_shape_rectangles_checked(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                               XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, std::uint32_t(rectangles.size()),
                                               rectangles.data())},
                 "shaping a window");
}

} // namespace tavro
