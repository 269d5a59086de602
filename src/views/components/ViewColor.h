#pragma once

#include <QColor>
#include <QPalette>

#include <variant>

namespace tavro {

// Colours named by what they mean, taken from the widget's palette when painted.
enum class ColorRole { accent, primary, secondary, windowBackground, controlBackground, separator };

// Fixed colours named by the views: the same on every palette.
enum class NamedColor { green, mint, teal, cyan, blue, indigo, purple, pink, red, orange, yellow, brown, gray, white, black, clear };

QColor namedColor(NamedColor color);
// The fixed colour with its alpha multiplied by `opacity` (0 to 1).
QColor namedColor(NamedColor color, qreal opacity);
QColor roleColor(ColorRole role, const QPalette &palette);
// `fill` as it shows over `behind`, opaque: for a widget that paints its own background
// so that what is beneath it need not paint.
QColor opaqueOver(const QColor &fill, const QColor &behind);

// A colour as a view names it (a role, a name or a fixed value) with an opacity on top.
// Resolving late keeps role colours in step with a changed palette.
class ViewColor {
public:
    ViewColor(NamedColor color) : m_value(color) {}
    ViewColor(ColorRole role) : m_value(role) {}
    static ViewColor fixed(const QColor &color);

    // The same colour with its alpha multiplied by `opacity` (0 to 1).
    ViewColor opacity(qreal opacity) const;
    qreal opacityFactor() const { return m_opacity; }

    QColor resolve(const QPalette &palette) const;
    // Against the application's palette.
    QColor resolve() const;

    bool operator==(const ViewColor &) const = default;

private:
    ViewColor() = default;
    std::variant<NamedColor, ColorRole, QColor> m_value = NamedColor::clear;
    qreal m_opacity = 1.0;
};

} // namespace tavro
