#pragma once

#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace tavro::test {

// The window's shape of this kind as the X server holds it, read on Qt's own connection;
// empty when the window has none.
inline QRegion serverShape(QWidget &widget, xcb_shape_sk_t kind = XCB_SHAPE_SK_BOUNDING)
{
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    auto *reply = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, xcb_window_t(widget.winId()), kind), nullptr);
    QRegion region;
    if (!reply)
        return region;
    const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    std::free(reply);
    return region;
}

} // namespace tavro::test
