#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tavro {

// One on-screen window. Missing facts are absent rather than guessed.
struct WindowInfo {
    std::optional<QString> ownerName;
    std::optional<QString> name;
    // 0 for ordinary application windows; docks, panels and overlays have another layer.
    std::optional<qint64> layer;
    std::optional<qint64> processId;
    // On screen, with the origin at the top left as accessibility frames and mouse events use it.
    std::optional<QRectF> frame;

    bool operator==(const WindowInfo &) const = default;
};

// The windows on screen, front to back, without the desktop itself.
class WindowList {
public:
    virtual ~WindowList() = default;

    // No value when the list cannot be read.
    virtual std::optional<QList<WindowInfo>> onScreenWindows() = 0;
    // The window a click at the point reaches: the topmost one whose area holds the point
    // and that takes input there, pop-ups and stay-on-top windows included. No value over
    // the bare desktop or when the stacking cannot be read.
    virtual std::optional<WindowInfo> windowAt(QPointF point) = 0;
    // The area the screens show together, in the coordinates of window frames; no value
    // when it cannot be read.
    virtual std::optional<QRectF> screenFrame() = 0;
};

} // namespace tavro
