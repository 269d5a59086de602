#include "views/components/Shapes.h"

#include <algorithm>

namespace tavro {

namespace {

// The corner starts this many radii from the corner point, and its control points sit at
// this share of that distance; together they pass through the midpoint of a circular
// corner of the same radius while starting with almost no curvature.
constexpr qreal kCornerExtent = 1.528;
constexpr qreal kControlShare = 0.822;

} // namespace

QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    const qreal a = std::min(radius * kCornerExtent, std::min(rect.width(), rect.height()) / 2);
    const qreal d = a * kControlShare;
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + a, t);
    path.lineTo(r - a, t);
    path.cubicTo(r - a + d, t, r, t + a - d, r, t + a);
    path.lineTo(r, b - a);
    path.cubicTo(r, b - a + d, r - a + d, b, r - a, b);
    path.lineTo(l + a, b);
    path.cubicTo(l + a - d, b, l, b - a + d, l, b - a);
    path.lineTo(l, t + a);
    path.cubicTo(l, t + a - d, l + a - d, t, l + a, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace tavro
