#pragma once

#include "platform/OwnWindows.h"
#include "platform/ShellWindows.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QPointer>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace tavro {

// EWMH hints, the Shape extension and the compositing manager's selection, on Qt's own X
// connection (the windows are Qt's). Without an X connection every call does nothing.
//
// A floating window is moved by the program many times a second (the icon follows the
// pointer). Qt answers every ConfigureNotify with three round trips to the server (its
// position, then its frame margins), so the notice that only confirms a move the program
// made, to the geometry Qt already holds, is taken as read here.
//
// Every window it is given is one of this program's own: while they pass input, each one
// that is not input-transparent anyway has an empty input shape.
class X11ShellWindows final : public ShellWindows, public OwnWindows, private QAbstractNativeEventFilter {
public:
    X11ShellWindows();
    ~X11ShellWindows() override;

    void makeFloating(QWindow *window) override;
    void makeSticky(QWindow *window) override;
    void setInputTransparent(QWindow *window, bool transparent) override;
    bool hasCompositor() const override;
    void applyShape(QWindow *window, const QRegion &shape) override;
    void setPassingInput(bool passing) override;

private:
    struct MovedWindow {
        QPointer<QWindow> window;
        bool onRoot = true; // a real notice's position is relative to the parent
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void watchMoves(QWindow *window);
    void remember(QWindow *window);
    bool setInputShapeEmpty(std::uint32_t id, bool empty);
    std::uint32_t atom(const char *name) const;
    // Adds the _NET_WM_STATE states and puts the window on every desktop.
    void addStates(QWindow *window, const std::vector<std::uint32_t> &states, const char *what);

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    int m_screenNumber = 0;
    bool m_hasShape = false;
    mutable QHash<QByteArray, std::uint32_t> m_atoms;
    QHash<std::uint32_t, MovedWindow> m_moved;
    struct OwnWindow {
        QPointer<QWindow> window;
        bool transparent = false; // asked for by setInputTransparent
    };
    QList<OwnWindow> m_own;
    QList<std::uint32_t> m_passing; // the windows whose input shape passing emptied
    bool m_filtering = false;
};

} // namespace tavro
