#pragma once

#include <QColor>

// The named colours the views use, as sRGB values.
namespace tavro::colors {

inline QColor white() { return QColor(255, 255, 255); }
inline QColor black() { return QColor(0, 0, 0); }
inline QColor clear() { return QColor(0, 0, 0, 0); }
inline QColor green() { return QColor(52, 199, 89); }
inline QColor yellow() { return QColor(255, 204, 0); }
inline QColor orange() { return QColor(255, 149, 0); }
inline QColor red() { return QColor(255, 59, 48); }
inline QColor cyan() { return QColor(50, 173, 230); }
inline QColor blue() { return QColor(0, 122, 255); }

// `color` with its alpha multiplied by `opacity`.
inline QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace tavro::colors
