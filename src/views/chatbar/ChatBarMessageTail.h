#pragma once

#include <QPainterPath>
#include <QRectF>

namespace tavro {

// The speech bubble's tail: a small curved spur from the top-right corner of its rectangle
// down to the bottom-left one (view coordinates, y growing downwards).
struct MessageTail {
    static QPainterPath path(const QRectF &rect);
};

inline QPainterPath MessageTail::path(const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.right(), r.top());
    path.cubicTo(r.center(), QPointF(r.left() + 2, r.bottom() - 2), QPointF(r.left(), r.bottom()));
    path.lineTo(r.right(), r.bottom() - 2);
    path.closeSubpath();
    return path;
}

} // namespace tavro
