/*
 * Finds the root window by stepping through the connection's screens to the default one.
 */
#include "platform/linux/QtX11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace tavro {

std::optional<QtX11Connection> qtX11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return std::nullopt;
    QtX11Connection result;
    result.connection = x11->connection();
    // Without a Display the number stays 0, the first screen.
    if (Display *display = x11->display())
        result.screenNumber = DefaultScreen(display);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(result.connection));
    for (int i = 0; it.rem > 0 && i < result.screenNumber; ++i)
        xcb_screen_next(&it);
    // Screen number 1 in a one-screen setup leaves rem at 0, and data then points past the last
    // screen.
    if (it.rem <= 0)
        return std::nullopt;
    result.root = it.data->root;
    return result;
}

} // namespace tavro
