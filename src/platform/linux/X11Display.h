#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

using Display = struct _XDisplay;

namespace tavro {

// Our own Xlib connection to the X server (never Qt's), with the reads that the desktop
// backends share. Every request runs under an error trap: a window that vanished
// between two reads gives no value, never a crash.
class X11Display {
public:
    // No value when there is no X server to talk to.
    static std::shared_ptr<X11Display> open();
    ~X11Display();
    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    Display *display() const { return m_display; }
    unsigned long root() const { return m_root; }
    unsigned long atom(const char *name) const;

    // A 32-bit list property (windows, atoms, cardinals); no value when absent, of another
    // type or unreadable.
    std::optional<QList<unsigned long>> listProperty(unsigned long window, const char *name,
                                                     unsigned long type) const;
    // An 8-bit property of the given type, or of any type when `type` is 0.
    std::optional<QByteArray> byteProperty(unsigned long window, const char *name, unsigned long type = 0) const;

    // Where the pointer is, in root coordinates (X's own pixels); no value when the
    // server does not say.
    std::optional<QPoint> pointer() const;

    // Whether the window manager speaks EWMH and supports the hint.
    bool supportsHint(const char *name) const;

    // One top-level client window.
    struct Client {
        unsigned long window = 0;
        qint64 processId = 0;
        QString instanceName; // WM_CLASS, first part
        QString className;    // WM_CLASS, second part
        std::optional<QString> title;
        bool onScreen = false; // mapped and not hidden
        enum class Kind { normal, desktop, dock, overlay } kind = Kind::normal;
        QRect frame; // in root coordinates
    };
    // The client windows, bottom to top as the X server stacks them when `stacking` (with
    // the mapped pop-ups that name their class, such as open menus), else in the order
    // they were mapped. Without a window manager, the mapped top-level windows of the root.
    QList<Client> clients(bool stacking) const;
    // The root window's area: all screens together.
    std::optional<QRect> rootFrame() const;
    std::optional<Client> client(unsigned long window) const;

    // The active client: _NET_ACTIVE_WINDOW, else the client that holds the input focus.
    std::optional<unsigned long> activeWindow() const;
    // The client that holds the keyboard focus, where typed keys go.
    std::optional<unsigned long> focusedWindow() const;
    // The client, or pop-up, that a click at the point reaches: the topmost mapped
    // top-level window whose area and shapes hold the point, override-redirect windows
    // included; a frame stands for the client inside it. No value over the bare root.
    std::optional<Client> topLevelAt(QPoint point) const;

    // Brings a client to the front and gives it the focus.
    bool activate(unsigned long window) const;

    // When the user last pressed a key or a button in the window (_NET_WM_USER_TIME, read
    // where _NET_WM_USER_TIME_WINDOW points); no value when the window does not say.
    std::optional<quint32> userTime(unsigned long window) const;
    // The server's clock now, read from a property change on a window of our own.
    std::optional<quint32> serverTime() const;

private:
    explicit X11Display(Display *display);
    std::optional<QList<unsigned long>> children(unsigned long window) const;
    // The clients a top-level window is, or holds within a few levels (a frame); none for
    // a window of the window manager's own.
    QList<unsigned long> clientsIn(unsigned long top, const QSet<unsigned long> &managed) const;
    Display *m_display = nullptr;
    unsigned long m_root = 0;
    mutable unsigned long m_clockWindow = 0; // made on first use
    mutable QHash<QByteArray, unsigned long> m_atoms;
};

// Catches the X errors of the requests made while it lives, on one connection. ok()
// waits for the server to answer everything sent so far.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display *display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

    bool ok();
    int errorCode() const { return m_errorCode; }

private:
    friend struct X11ErrorTrapAccess;
    Display *m_display;
    X11ErrorTrap *m_outer;
    void (*m_previousHandler)() = nullptr; // the handler to restore, as Xlib's type
    int m_errorCode = 0;
    unsigned long m_checkedAt = 0;
};

} // namespace tavro
