/*
 * Reads windows, properties, focus, stacking and pointer position from the X server over one
 * private connection, and sends it the few requests that raise windows or tell the time. The reads
 * build on each other: property reads need interned atoms, client() puts a window's description
 * together from properties and attributes, and the window list and the hit test both end in
 * client(). X reports errors late, so a trap's ok() waits for the server before a result is
 * believed. Traps form a stack for each thread and must end in the reverse order of their making.
 * The atom cache and the clock window fill in on first use, even from const methods.
 */
#include "platform/linux/X11Display.h"

#include <QLoggingCategory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xlib-xcb.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcX11, "tavro.x11")
}

namespace tavro {

// The innermost trap of the thread; Xlib's handler is process-wide, so errors of other
// connections go on to whichever handler was there before.
static thread_local X11ErrorTrap *innermostTrap = nullptr;

// A friend of the trap, so that a plain static function, the form Xlib takes as a callback, can
// reach the trap's private fields.
struct X11ErrorTrapAccess {
    static int handle(Display *display, XErrorEvent *event)
    {
        // The nearest trap of the same connection takes the error. With a trap on connection A and
        // one on B inside it, an error from A passes over B's trap and lands in A's.
        for (X11ErrorTrap *t = innermostTrap; t; t = t->m_outer) {
            if (t->m_display == display) {
                // The first error is kept, since later ones are often only its consequences.
                if (t->m_errorCode == 0)
                    t->m_errorCode = event->error_code;
                // Returning is what keeps the program alive: Xlib's default handler would print
                // the error and exit.
                return 0;
            }
        }
        // No trap here belongs to this connection. The outermost trap saved the handler from
        // before the thread's first trap; a nested one normally saved this very function, and
        // calling that would recurse without end.
        X11ErrorTrap *outermost = innermostTrap;
        while (outermost && outermost->m_outer)
            outermost = outermost->m_outer;
        if (outermost && outermost->m_previousHandler)
            return reinterpret_cast<XErrorHandler>(outermost->m_previousHandler)(display, event);
        return 0;
    }
};

// With a null display the trap does nothing: it joins no stack, replaces no handler, and ok()
// answers false.
X11ErrorTrap::X11ErrorTrap(Display *display)
    : m_display(display)
    , m_outer(innermostTrap)
{
    // Every request on our connections runs under a trap and is answered before the trap
    // ends, so nothing earlier is still waiting to fail here.
    if (!m_display)
        return;
    // XSetErrorHandler returns the handler it replaces, kept here for the destructor. The neutral
    // function type keeps Xlib's own types out of the header; the pointer must be cast back before
    // it is called.
    m_previousHandler = reinterpret_cast<void (*)()>(XSetErrorHandler(&X11ErrorTrapAccess::handle));
    innermostTrap = this;
}

// The sync has to come before the trap leaves the stack, or a late error of its requests would
// reach an outer trap or the earlier handler.
X11ErrorTrap::~X11ErrorTrap()
{
    if (!m_display)
        return;
    // XNextRequest is the serial number the next request will get. If ok() noted 58 and it is
    // still 58, nothing was sent since and a round trip is saved. A trap whose ok() was not called
    // still holds 0 and syncs.
    if (XNextRequest(m_display) != m_checkedAt) // requests sent since ok()
        XSync(m_display, False);
    innermostTrap = m_outer;
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previousHandler));
}

// May be called more than once; an error, once caught, makes every later answer false too.
bool X11ErrorTrap::ok()
{
    if (!m_display)
        return false;
    XSync(m_display, False);
    // Read after the sync, because XSync sends a request itself and moves the number on.
    m_checkedAt = XNextRequest(m_display);
    return m_errorCode == 0;
}

std::shared_ptr<X11Display> X11Display::open()
{
    // A null name makes Xlib take the display from the DISPLAY variable.
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        qCWarning(lcX11) << "could not open the X display" << qEnvironmentVariable("DISPLAY")
                         << ": the desktop backends have nothing to show";
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<X11Display>(new X11Display(display));
}

X11Display::X11Display(Display *display)
    : m_display(display)
    , m_root(DefaultRootWindow(display))
{
}

X11Display::~X11Display()
{
    // The clock window exists only if serverTime() made it, and has to go while the connection is
    // still open.
    if (m_clockWindow)
        XDestroyWindow(m_display, m_clockWindow);
    XCloseDisplay(m_display);
}

// Asks the server once for each name. A failure gives 0 and is not cached, so the next call tries
// again.
unsigned long X11Display::atom(const char *name) const
{
    const QByteArray key(name);
    if (const auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    X11ErrorTrap trap(m_display);
    // False makes the server create an atom it does not know yet, so a name nobody has used is not
    // an error.
    const Atom a = XInternAtom(m_display, name, False);
    if (!trap.ok())
        return 0;
    m_atoms.insert(key, a);
    return a;
}

std::optional<QPoint> X11Display::pointer() const
{
    // The root window always exists, so this one request needs no error trap (whose
    // check would cost a second round trip on every step of the follow timer).
    Window rootReturn = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // The server fills in all the outputs, but only the pair relative to the root is wanted.
    if (!XQueryPointer(m_display, m_root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return std::nullopt; // the pointer is on another screen of the display
    return QPoint(rootX, rootY);
}

namespace {

// Owns the buffer Xlib allocates and frees it on each way out of the reading method. Pass it by
// reference, since a copy would free the same buffer twice.
struct PropertyData {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned char *data = nullptr;
    ~PropertyData()
    {
        if (data)
            XFree(data);
    }
};

bool readProperty(Display *display, unsigned long window, Atom property, Atom type, PropertyData &out)
{
    // Atom 0 means that interning the name failed, so there is nothing to ask for.
    if (!property)
        return false;
    X11ErrorTrap trap(display);
    unsigned long after = 0;
    // The length counts 32-bit units, so 1 << 20 allows 4 MiB; a longer value comes back cut
    // there, with the rest counted in after. False leaves the property in place after the read.
    const int status = XGetWindowProperty(display, window, property, 0, 1L << 20, False, type ? type : AnyPropertyType,
                                          &out.type, &out.format, &out.count, &after, &out.data);
    // An absent property is a success with type None, so the type has to be looked at as well as
    // the status.
    return trap.ok() && status == Success && out.data && out.type != None;
}

} // namespace

std::optional<QList<unsigned long>> X11Display::listProperty(unsigned long window, const char *name,
                                                             unsigned long type) const
{
    PropertyData p;
    // When the type differs, X returns the actual type and no items. Without the type check, that
    // would pass for a property that is present but empty.
    if (!readProperty(m_display, window, atom(name), type, p) || p.format != 32 || p.type != type)
        return std::nullopt;
    // Xlib hands 32-bit items back as longs.
    const auto *items = reinterpret_cast<const unsigned long *>(p.data);
    QList<unsigned long> list;
    list.reserve(qsizetype(p.count));
    for (unsigned long i = 0; i < p.count; ++i)
        list.append(items[i]);
    return list;
}

std::optional<QByteArray> X11Display::byteProperty(unsigned long window, const char *name, unsigned long type) const
{
    PropertyData p;
    if (!readProperty(m_display, window, atom(name), type, p) || p.format != 8)
        return std::nullopt;
    // Copies the bytes, zeros included, before p frees Xlib's buffer; client() needs the zeros to
    // split WM_CLASS.
    return QByteArray(reinterpret_cast<const char *>(p.data), qsizetype(p.count));
}

// Nothing is cached, so a window manager that starts or ends is noticed at the next call.
bool X11Display::supportsHint(const char *name) const
{
    // The window manager has to name its check window on the root before its list of hints is
    // consulted.
    const auto check = listProperty(m_root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (!check || check->isEmpty() || check->first() == 0)
        return false;
    const auto supported = listProperty(m_root, "_NET_SUPPORTED", XA_ATOM);
    return supported && supported->contains(atom(name));
}

// Properties that cannot be read just leave their fields at the defaults. The attributes decide
// whether the window exists: if that read fails, everything gathered before it is dropped.
std::optional<X11Display::Client> X11Display::client(unsigned long window) const
{
    Client c;
    c.window = window;
    const auto wmClass = byteProperty(window, "WM_CLASS", XA_STRING);
    if (wmClass) {
        // WM_CLASS is two strings, each ended by a zero: "term\0Term\0" splits into "term", "Term"
        // and an empty rest. value() gives an empty array for a part that is not there.
        const QList<QByteArray> parts = wmClass->split('\0');
        c.instanceName = parts.value(0).isEmpty() ? QString() : QString::fromLocal8Bit(parts.value(0));
        c.className = QString::fromLocal8Bit(parts.value(1));
    }
    // The process id stays 0 when the window does not state one.
    if (const auto pid = listProperty(window, "_NET_WM_PID", XA_CARDINAL); pid && !pid->isEmpty())
        c.processId = qint64(pid->first());
    // The UTF-8 title comes first; WM_NAME is read as Latin-1, the encoding of X's STRING type.
    // With neither, the title has no value, which differs from an empty title.
    if (const auto name = byteProperty(window, "_NET_WM_NAME", atom("UTF8_STRING")))
        c.title = QString::fromUtf8(*name);
    else if (const auto legacy = byteProperty(window, "WM_NAME", XA_STRING))
        c.title = QString::fromLatin1(*legacy);

    XWindowAttributes attributes{};
    {
        X11ErrorTrap trap(m_display);
        const Status status = XGetWindowAttributes(m_display, window, &attributes);
        if (!trap.ok() || !status)
            return std::nullopt; // gone
    }
    {
        X11ErrorTrap trap(m_display);
        int x = 0, y = 0;
        Window child = 0;
        // The position in the attributes is relative to the parent, which may be a window
        // manager's frame, so the window's own corner is translated to the root: a client at 4,24
        // inside a frame at 100,50 is at 104,74. If this fails, the client is still returned, with
        // an empty frame.
        XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child);
        if (trap.ok())
            c.frame = QRect(x, y, attributes.width, attributes.height);
    }
    const auto states = listProperty(window, "_NET_WM_STATE", XA_ATOM).value_or(QList<unsigned long>{});
    // IsViewable asks that the window and all its ancestors are mapped. The hidden state catches
    // windows that are minimized but stay mapped.
    c.onScreen = attributes.map_state == IsViewable && !states.contains(atom("_NET_WM_STATE_HIDDEN"));

    const auto types = listProperty(window, "_NET_WM_WINDOW_TYPE", XA_ATOM).value_or(QList<unsigned long>{});
    if (!types.isEmpty()) {
        // A window lists its types in order of preference, and only the first is looked at. One
        // not named below leaves the kind at normal.
        const unsigned long first = types.first();
        if (first == atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
            c.kind = Client::Kind::desktop;
        else if (first == atom("_NET_WM_WINDOW_TYPE_DOCK"))
            c.kind = Client::Kind::dock;
        else if (first == atom("_NET_WM_WINDOW_TYPE_NOTIFICATION") || first == atom("_NET_WM_WINDOW_TYPE_TOOLTIP")
                 || first == atom("_NET_WM_WINDOW_TYPE_MENU") || first == atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")
                 || first == atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") || first == atom("_NET_WM_WINDOW_TYPE_SPLASH")
                 || first == atom("_NET_WM_WINDOW_TYPE_DND") || first == atom("_NET_WM_WINDOW_TYPE_COMBO"))
            c.kind = Client::Kind::overlay;
    }
    // Such a window bypasses the window manager. The test comes last so that it outweighs any type
    // the window states.
    if (attributes.override_redirect)
        c.kind = Client::Kind::overlay;
    return c;
}

// The order is the server's, bottom to top, and clients() and topLevelAt() rely on it. A window
// without children gives an empty list, one that cannot be read gives no value.
std::optional<QList<unsigned long>> X11Display::children(unsigned long window) const
{
    X11ErrorTrap trap(m_display);
    Window rootReturn = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    const Status status = XQueryTree(m_display, window, &rootReturn, &parent, &children, &count);
    QList<unsigned long> list;
    if (status && children) {
        for (unsigned int i = 0; i < count; ++i)
            list.append(children[i]);
    }
    // Freed before the error check, so that the early return does not leak the array.
    if (children)
        XFree(children);
    if (!trap.ok() || !status)
        return std::nullopt;
    return list;
}

// Searches breadth first and stops after the first level that holds a managed window. That level
// is read to its end, so a frame around two clients gives both.
QList<unsigned long> X11Display::clientsIn(unsigned long top, const QSet<unsigned long> &managed) const
{
    if (managed.contains(top))
        return {top};
    QList<unsigned long> found;
    QList<unsigned long> level{top};
    // For a frame that holds a container that holds the client, the first pass meets the container
    // and the second finds the client. The limit of three keeps the search out of deep widget
    // trees.
    for (int depth = 0; depth < 3 && found.isEmpty() && !level.isEmpty(); ++depth) {
        QList<unsigned long> next;
        for (unsigned long w : std::as_const(level)) {
            for (unsigned long child : children(w).value_or(QList<unsigned long>{})) {
                if (managed.contains(child))
                    found.append(child);
                next.append(child);
            }
        }
        level = next;
    }
    return found;
}

QList<X11Display::Client> X11Display::clients(bool stacking) const
{
    const auto managed = listProperty(m_root, "_NET_CLIENT_LIST", XA_WINDOW);
    const auto topLevels = children(m_root).value_or(QList<unsigned long>{}); // bottom to top
    QList<Client> result;
    // Only a missing list counts as no window manager; an empty one means that it manages no
    // windows at the moment.
    if (!managed) {
        // No window manager: the root's children that name their class.
        for (unsigned long w : topLevels) {
            const auto c = client(w);
            if (c && !c->className.isEmpty() && c->onScreen)
                result.append(*c);
        }
        return result;
    }
    QList<unsigned long> ordered;
    if (stacking) {
        // The server's own stacking, whatever order the window manager writes its lists in:
        // each top-level window is a client, a frame around one, or a pop-up of its own.
        const QSet<unsigned long> isClient(managed->begin(), managed->end());
        for (unsigned long top : topLevels) {
            const QList<unsigned long> inside = clientsIn(top, isClient);
            ordered.append(inside);
            if (inside.isEmpty()) {
                const auto c = client(top);
                // Top-level windows with no client inside count only as visible pop-ups that name
                // their class, which leaves out helper windows and the window manager's own.
                if (c && c->kind == Client::Kind::overlay && c->onScreen && !c->className.isEmpty())
                    ordered.append(top);
            }
        }
        // Clients the tree did not show (unmapped ones) go to the bottom.
        QList<unsigned long> missing;
        for (unsigned long w : *managed) {
            if (!ordered.contains(w))
                missing.append(w);
        }
        // The list runs from bottom to top, so the bottom is its front. With A, B and C managed
        // and the tree showing C, then A, the result is B, C, A.
        ordered = missing + ordered;
    } else {
        ordered = *managed;
    }
    for (unsigned long w : std::as_const(ordered)) {
        // A window that vanished since the lists were read gives no client and is left out.
        if (const auto c = client(w))
            result.append(*c);
    }
    return result;
}

std::optional<QRect> X11Display::rootFrame() const
{
    // Asked anew each time, so the area follows a change of the screen layout.
    XWindowAttributes attributes{};
    X11ErrorTrap trap(m_display);
    const Status status = XGetWindowAttributes(m_display, m_root, &attributes);
    if (!trap.ok() || !status)
        return std::nullopt;
    return QRect(0, 0, attributes.width, attributes.height);
}

std::optional<unsigned long> X11Display::activeWindow() const
{
    // A window of 0 means that the window manager sees none as active, so the input focus decides
    // instead.
    if (const auto active = listProperty(m_root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        active && !active->isEmpty() && active->first() != 0)
        return active->first();
    return focusedWindow();
}

std::optional<unsigned long> X11Display::focusedWindow() const
{
    Window focus = 0;
    int revert = 0;
    {
        X11ErrorTrap trap(m_display);
        XGetInputFocus(m_display, &focus, &revert);
        if (!trap.ok())
            return std::nullopt;
    }
    // Walk up from the focused window to the first one that names its class (the client,
    // which a window manager may have put inside a frame).
    Window w = focus;
    // The focus may be None or PointerRoot, which are not windows and have no parents to follow.
    // Reaching the root means that no window on the way named its class.
    while (w != 0 && w != PointerRoot && w != m_root) {
        if (byteProperty(w, "WM_CLASS", XA_STRING))
            return w;
        // A fresh trap for each step: a window that vanishes during the climb ends it with no
        // value.
        X11ErrorTrap trap(m_display);
        Window rootReturn = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        const Status status = XQueryTree(m_display, w, &rootReturn, &parent, &children, &count);
        if (children)
            XFree(children);
        if (!trap.ok() || !status)
            return std::nullopt;
        w = parent;
    }
    return std::nullopt;
}

namespace {

// Whether the window's shape of this kind holds the point (given relative to the window);
// a window without a shape of its own has its whole area as its shape.
bool shapeHolds(xcb_connection_t *connection, xcb_window_t window, xcb_shape_sk_t kind, QPoint point)
{
    xcb_shape_get_rectangles_reply_t *reply =
        xcb_shape_get_rectangles_reply(connection, xcb_shape_get_rectangles(connection, window, kind), nullptr);
    // No answer, as from a window that has just gone, counts as holding the point, so the window's
    // rectangle alone decides.
    if (!reply)
        return true;
    const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply);
    const int count = xcb_shape_get_rectangles_rectangles_length(reply);
    // An empty list of rectangles holds no point, which is how a window lets clicks through to the
    // one below.
    bool holds = false;
    for (int i = 0; i < count && !holds; ++i)
        holds = QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).contains(point);
    // The rectangles lie inside the reply, so it can be freed only after the loop.
    std::free(reply);
    return holds;
}

} // namespace

std::optional<X11Display::Client> X11Display::topLevelAt(QPoint point) const
{
    const auto tops = children(m_root); // bottom to top
    if (!tops)
        return std::nullopt;
    // Xlib's connection seen through XCB. Errors of the requests below come back through their
    // reply calls and not through Xlib's handler, so no trap is needed around them.
    xcb_connection_t *connection = XGetXCBConnection(m_display);
    // Every window's state and area in one round trip.
    std::vector<xcb_get_window_attributes_cookie_t> states;
    std::vector<xcb_get_geometry_cookie_t> areas;
    states.reserve(size_t(tops->size()));
    areas.reserve(size_t(tops->size()));
    // Both vectors are filled in the order of tops, so one index finds a window and its two
    // cookies.
    for (unsigned long w : *tops) {
        states.push_back(xcb_get_window_attributes(connection, xcb_window_t(w)));
        areas.push_back(xcb_get_geometry(connection, xcb_drawable_t(w)));
    }
    // The answer belongs to XCB and must not be freed. Shape requests may be sent only when the
    // extension is present, because XCB shuts down a connection that uses a missing one.
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(connection, &xcb_shape_id);
    const bool shaped = shape && shape->present;
    std::optional<unsigned long> hit;
    // Runs from the top down, so the first window that holds the point is the one the click
    // reaches.
    for (qsizetype i = tops->size() - 1; i >= 0; --i) {
        const auto index = size_t(i);
        // Replies nobody collects would stay queued in XCB, so those of the windows below the hit
        // are discarded.
        if (hit) {
            xcb_discard_reply(connection, states[index].sequence);
            xcb_discard_reply(connection, areas[index].sequence);
            continue;
        }
        xcb_get_window_attributes_reply_t *state = xcb_get_window_attributes_reply(connection, states[index], nullptr);
        xcb_get_geometry_reply_t *area = xcb_get_geometry_reply(connection, areas[index], nullptr);
        if (state && area && state->map_state == XCB_MAP_STATE_VIEWABLE) {
            const int border = area->border_width;
            // The position is that of the border's outer corner, but the size leaves the border
            // out. At x 10 with width 100 and border 2, the window covers 104 pixels, and its
            // inside begins at 12.
            const QRect outer(area->x, area->y, area->width + 2 * border, area->height + 2 * border);
            const xcb_window_t w = xcb_window_t(tops->at(i));
            // Shapes are relative to the window's inside, past its border.
            const QPoint inside = point - QPoint(area->x + border, area->y + border);
            // The rectangle is tested first because each shape costs a round trip. The bounding
            // shape is what the window covers, the input shape what takes clicks; the point must
            // lie in both.
            if (outer.contains(point)
                && (!shaped
                    || (shapeHolds(connection, w, XCB_SHAPE_SK_BOUNDING, inside)
                        && shapeHolds(connection, w, XCB_SHAPE_SK_INPUT, inside))))
                hit = tops->at(i);
        }
        std::free(state);
        std::free(area);
    }
    if (!hit)
        return std::nullopt;
    const auto managed = listProperty(m_root, "_NET_CLIENT_LIST", XA_WINDOW);
    // Without a client list the hit itself is the only entry, so clientsIn() returns it at once.
    const QSet<unsigned long> isClient = managed ? QSet<unsigned long>(managed->begin(), managed->end())
                                                 : QSet<unsigned long>{*hit};
    const QList<unsigned long> inside = clientsIn(*hit, isClient);
    // A pop-up of an application (an open menu) is its own client; a window of the window
    // manager's own (a panel) stands as it is, owned by no application.
    if (const auto c = client(inside.isEmpty() ? *hit : inside.first()))
        return c;
    // Reached when the window could not be read any more: the caller still learns that something
    // other than the bare root was there.
    Client bare;
    bare.window = *hit;
    return bare;
}

bool X11Display::activate(unsigned long window) const
{
    // This trap spans the nested ones of supportsHint() and atom() and catches the errors of the
    // requests sent here. Success means that the server accepted them, not that the window manager
    // complied.
    X11ErrorTrap trap(m_display);
    if (supportsHint("_NET_ACTIVE_WINDOW")) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: the user asked for it
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        // A request to the window manager goes to the root window with these two masks, which it
        // listens for.
        XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // Mapping comes first, since giving the focus to a window that is not viewable is an
        // error.
        XMapRaised(m_display, window);
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    }
    return trap.ok();
}

std::optional<quint32> X11Display::userTime(unsigned long window) const
{
    // The window itself is read unless it points to another one that keeps the time for it.
    unsigned long holder = window;
    if (const auto pointed = listProperty(window, "_NET_WM_USER_TIME_WINDOW", XA_WINDOW);
        pointed && !pointed->isEmpty() && pointed->first() != 0)
        holder = pointed->first();
    const auto time = listProperty(holder, "_NET_WM_USER_TIME", XA_CARDINAL);
    if (!time || time->isEmpty())
        return std::nullopt;
    // Server times are 32-bit milliseconds and wrap around after about 49.7 days, so two of them
    // cannot be compared with a plain less-than.
    return quint32(time->first());
}

// X has no request for its clock, but the notice of a property change carries the time, so a
// change is made just to receive one.
std::optional<quint32> X11Display::serverTime() const
{
    X11ErrorTrap trap(m_display);
    if (!m_clockWindow) {
        XSetWindowAttributes attributes{};
        // Must be selected before the property changes, or no notice would come and the wait below
        // would not end.
        attributes.event_mask = PropertyChangeMask;
        m_clockWindow = XCreateWindow(m_display, m_root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                      CWEventMask, &attributes);
    }
    const Atom name = atom("_TAVRO_CLOCK");
    if (!m_clockWindow || !name)
        return std::nullopt;
    // Adding zero bytes leaves the property as it was, yet the server still sends a notice.
    XChangeProperty(m_display, m_clockWindow, name, XA_STRING, 8, PropModeAppend, nullptr, 0);
    // Checked before waiting, because a failed change sends no notice.
    if (!trap.ok())
        return std::nullopt;
    // The notice is on its way once the server has answered the sync.
    XEvent event{};
    // Takes the notice from the queue if it is there, and blocks for it only otherwise.
    if (!XCheckTypedWindowEvent(m_display, m_clockWindow, PropertyNotify, &event))
        XWindowEvent(m_display, m_clockWindow, PropertyChangeMask, &event);
    return quint32(event.xproperty.time);
}

} // namespace tavro
