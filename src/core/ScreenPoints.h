#pragma once

#include <QPointF>
#include <QRectF>

namespace tavro::screenpoints {

// The assistant computes placements in screen points whose origin is the bottom-left corner
// of the main screen, with y growing upwards. Qt's global coordinates start at the top left
// of the virtual desktop with y growing downwards. `mainScreen` is the main screen's geometry
// in Qt's coordinates. Placement arithmetic stays in screen points; only a window boundary
// converts.

inline QPointF fromQt(QPointF qt, const QRectF &mainScreen)
{
    return {qt.x() - mainScreen.left(), mainScreen.bottom() - qt.y()};
}

inline QPointF toQt(QPointF point, const QRectF &mainScreen)
{
    return {point.x() + mainScreen.left(), mainScreen.bottom() - point.y()};
}

// A rectangle's origin is its top-left corner in Qt and its bottom-left corner in screen points.
inline QRectF fromQt(const QRectF &qt, const QRectF &mainScreen)
{
    return {fromQt(qt.bottomLeft(), mainScreen), qt.size()};
}

inline QRectF toQt(const QRectF &rect, const QRectF &mainScreen)
{
    const QPointF topLeft = toQt(QPointF(rect.x(), rect.y() + rect.height()), mainScreen);
    return {topLeft, rect.size()};
}

} // namespace tavro::screenpoints
