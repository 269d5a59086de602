/*
 * Resolves the colours views name into concrete QColor values. A ViewColor holds a name, a role or
 * a fixed colour plus an opacity factor, and nothing is looked up until resolve() is given a
 * palette. Names then go to a fixed table and roles to the palette, and the opacity is multiplied
 * in last.
 */
#include "views/components/ViewColor.h"

#include <QGuiApplication>

#include <algorithm>

namespace tavro {

QColor namedColor(NamedColor color)
{
    switch (color) {
    case NamedColor::green: return QColor(40, 205, 65);
    case NamedColor::mint: return QColor(0, 199, 190);
    case NamedColor::teal: return QColor(89, 173, 196);
    case NamedColor::cyan: return QColor(85, 190, 240);
    case NamedColor::blue: return QColor(0, 122, 255);
    case NamedColor::indigo: return QColor(88, 86, 214);
    case NamedColor::purple: return QColor(175, 82, 222);
    case NamedColor::pink: return QColor(255, 45, 85);
    case NamedColor::red: return QColor(255, 59, 48);
    case NamedColor::orange: return QColor(255, 149, 0);
    case NamedColor::yellow: return QColor(255, 204, 0);
    case NamedColor::brown: return QColor(162, 132, 94);
    case NamedColor::gray: return QColor(142, 142, 147);
    case NamedColor::white: return QColor(255, 255, 255);
    case NamedColor::black: return QColor(0, 0, 0);
    case NamedColor::clear: return QColor(0, 0, 0, 0);
    }
    return QColor(0, 0, 0, 0);
}

// The opacity scales the colour's own alpha instead of replacing it, so `clear` stays transparent
// even at opacity 1.
QColor namedColor(NamedColor color, qreal opacity)
{
    QColor c = namedColor(color);
    c.setAlphaF(float(c.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor roleColor(ColorRole role, const QPalette &palette)
{
    // Multiplies the palette colour's alpha, so a text colour that is already translucent gets
    // thinner still.
    const auto textAt = [&](qreal alpha) {
        QColor c = palette.color(QPalette::WindowText);
        c.setAlphaF(float(c.alphaF() * alpha));
        return c;
    };
    switch (role) {
    case ColorRole::accent: return palette.color(QPalette::Highlight);
    case ColorRole::primary: return palette.color(QPalette::WindowText);
    // Secondary text and separators are the primary text colour thinned out, so they
    // follow a dark palette as well as a light one.
    case ColorRole::secondary: return textAt(0.55);
    case ColorRole::separator: return textAt(0.12);
    case ColorRole::windowBackground: return palette.color(QPalette::Window);
    case ColorRole::controlBackground: return palette.color(QPalette::Base);
    }
    return palette.color(QPalette::WindowText);
}

// Blends each channel by the fill's alpha: half-transparent black over white comes out as mid
// grey. The alpha of `behind` is not read, so it should be an opaque colour for the result to
// match what is seen.
QColor opaqueOver(const QColor &fill, const QColor &behind)
{
    if (fill.alpha() == 255)
        return fill;
    const float a = fill.alphaF();
    return QColor::fromRgbF(fill.redF() * a + behind.redF() * (1 - a), fill.greenF() * a + behind.greenF() * (1 - a),
                            fill.blueF() * a + behind.blueF() * (1 - a));
}

ViewColor ViewColor::fixed(const QColor &color)
{
    ViewColor c;
    c.m_value = color;
    return c;
}

// Factors accumulate on a copy: 0.78 followed by 0.5 gives 0.39, and the original keeps its own.
// The product is clamped, so a factor above 1 can undo an earlier reduction but not pass full
// opacity.
ViewColor ViewColor::opacity(qreal opacity) const
{
    ViewColor c = *this;
    c.m_opacity = std::clamp(m_opacity * opacity, 0.0, 1.0);
    return c;
}

QColor ViewColor::resolve(const QPalette &palette) const
{
    QColor c = std::visit(
        [&](const auto &v) -> QColor {
            using T = std::decay_t<decltype(v)>;
            // The branches are chosen at compile time for each alternative of the variant. The
            // last one is the QColor, returned as it was stored.
            if constexpr (std::is_same_v<T, NamedColor>)
                return namedColor(v);
            else if constexpr (std::is_same_v<T, ColorRole>)
                return roleColor(v, palette);
            else
                return v;
        },
        m_value);
    // Comes on top of the alpha the colour already has: `secondary` at opacity 0.5 ends at 0.55 *
    // 0.5 = 0.275 when the palette's text is opaque.
    c.setAlphaF(float(c.alphaF() * m_opacity));
    return c;
}

QColor ViewColor::resolve() const { return resolve(QGuiApplication::palette()); }

} // namespace tavro
