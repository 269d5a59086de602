#pragma once

#include <QRegion>

class QWindow;

namespace tavro {

// What the shell's floating windows (the icon, the cursor overlay, the chat bar) need of
// the window system beyond Qt's own window flags. Every call takes a window whose native
// window exists (QWindow::winId() creates it); a failure is logged, never thrown.
class ShellWindows {
public:
    virtual ~ShellWindows() = default;

    // On every desktop and fixed on the screen, above ordinary windows, and left out of
    // taskbars, pagers and window cycling. Best called before the window is first shown;
    // for a shown window the window manager is asked instead.
    virtual void makeFloating(QWindow *window) = 0;

    // On every desktop, and otherwise an ordinary window (in the taskbar, in window
    // cycling, at its usual level). Same timing as makeFloating().
    virtual void makeSticky(QWindow *window) = 0;

    // Clicks, scrolls and drags pass through the window to whatever lies below it.
    virtual void setInputTransparent(QWindow *window, bool transparent) = 0;

    // Whether a compositing manager runs, so that translucent pixels blend with what lies
    // below instead of showing dark.
    virtual bool hasCompositor() const = 0;

    // A window whose content is rounded or round: with a compositor it stays rectangular and
    // its clear pixels show what lies below; without one it is cut to `shape` (in the
    // window's own coordinates), so no dark corners show. An empty shape keeps the window
    // rectangular. Call again after a resize.
    virtual void applyShape(QWindow *window, const QRegion &shape) = 0;
};

} // namespace tavro
