#pragma once

#include "platform/ShellWindows.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace tavro {

// EWMH hints, the Shape extension and the compositing manager's selection, on Qt's own X
// connection (the windows are Qt's). Without an X connection every call does nothing.
class X11ShellWindows final : public ShellWindows {
public:
    X11ShellWindows();

    void makeFloating(QWindow *window) override;
    void makeSticky(QWindow *window) override;
    void setInputTransparent(QWindow *window, bool transparent) override;
    bool hasCompositor() const override;
    void applyShape(QWindow *window, const QRegion &shape) override;

private:
    std::uint32_t atom(const char *name) const;
    // Adds the _NET_WM_STATE states and puts the window on every desktop.
    void addStates(QWindow *window, const std::vector<std::uint32_t> &states, const char *what);

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    int m_screenNumber = 0;
    bool m_hasShape = false;
    mutable QHash<QByteArray, std::uint32_t> m_atoms;
};

} // namespace tavro
