#pragma once

#include "platform/ShellWindows.h"

#include <QList>
#include <QPointer>
#include <QWindow>

namespace tavro::test {

// Records what each window was asked to be; the compositor is scripted.
class FakeShellWindows final : public ShellWindows {
public:
    struct WindowState {
        QPointer<QWindow> window;
        bool floating = false;
        bool sticky = false; // on every desktop only: floating windows are that as well
        bool inputTransparent = false;
        QRegion shape; // empty: rectangular
    };

    bool compositor = false;
    QList<WindowState> windows;

    void makeFloating(QWindow *window) override { stateOf(window).floating = true; }
    void makeSticky(QWindow *window) override { stateOf(window).sticky = true; }
    void setInputTransparent(QWindow *window, bool transparent) override
    {
        stateOf(window).inputTransparent = transparent;
    }
    bool hasCompositor() const override { return compositor; }
    void applyShape(QWindow *window, const QRegion &shape) override
    {
        stateOf(window).shape = compositor ? QRegion() : shape;
    }

    WindowState &stateOf(QWindow *window)
    {
        for (WindowState &s : windows) {
            if (s.window == window)
                return s;
        }
        windows.append(WindowState{window, false, false, false, QRegion()});
        return windows.last();
    }
};

} // namespace tavro::test
