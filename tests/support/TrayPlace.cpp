/*
 * Finds the visible tray icon widget among the application's top-level widgets and asks the X
 * server for its position on the root window, paired with the widget's own size.
 */
#include "support/TrayPlace.h"

#include <QApplication>
#include <QWidget>

#include <X11/Xlib.h>

namespace tavro::test {

std::optional<QRect> dockedTrayPlace(_XDisplay *display)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") != 0 || !widget->isVisible())
            continue;
        const Window window = widget->winId();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return std::nullopt;
        if (children)
            XFree(children);
        // A window still parented to the root has not been embedded by a tray.
        if (parent == root)
            return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        return QRect(x, y, widget->width(), widget->height());
    }
    return std::nullopt;
}

} // namespace tavro::test
