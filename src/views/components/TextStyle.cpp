/*
 * Turns named text styles and nominal sizes into fonts scaled to a base font, by default the
 * application's. The style table gives a size and weight on a 13-point scale, and sized() converts
 * that size in proportion to the base. The public functions differ in which font they start from
 * and where the weight comes from. fontScale and symbolPixelSize work in pixels instead, through
 * pixelSizeOf.
 */
#include "views/components/TextStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace tavro {

namespace {

constexpr qreal kBodySize = 13.0;

// `font` gives the family and `base` only the scale. A 10 pt base turns size 26 into 20 pt. A base
// set in pixels reports no point size, so it takes the other branch: 16 px turns size 10 into 12
// px, and never less than 1.
QFont sized(QFont font, qreal size, const QFont &base)
{
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * size / kBodySize);
    else
        font.setPixelSize(qMax(1, qRound(base.pixelSize() * size / kBodySize)));
    return font;
}

// A font set in points is converted with the primary screen's logical DPI, or 96 without a screen:
// 10 pt at 96 DPI is about 13.3 px.
qreal pixelSizeOf(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return font.pointSizeF() * dpi / 72.0;
}

} // namespace

TextStyleMetrics textStyleMetrics(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return {26, QFont::Normal};
    case TextStyle::title: return {22, QFont::Normal};
    case TextStyle::title2: return {17, QFont::Normal};
    case TextStyle::title3: return {15, QFont::Normal};
    case TextStyle::headline: return {13, QFont::Bold};
    case TextStyle::subheadline: return {11, QFont::Normal};
    case TextStyle::body: return {13, QFont::Normal};
    case TextStyle::callout: return {12, QFont::Normal};
    case TextStyle::footnote: return {10, QFont::Normal};
    case TextStyle::caption: return {10, QFont::Normal};
    case TextStyle::caption2: return {10, QFont::Medium};
    }
    return {kBodySize, QFont::Normal};
}

// Falls back to 1.0 for a font without a usable size, so callers can multiply by the result.
qreal fontScale(const QFont &base)
{
    const qreal pixels = pixelSizeOf(base);
    return pixels > 0 ? pixels / kBodySize : 1.0;
}

qreal fontScale() { return fontScale(QGuiApplication::font()); }

QFont textFont(TextStyle style, std::optional<QFont::Weight> weight, const QFont &base)
{
    const TextStyleMetrics m = textStyleMetrics(style);
    QFont font = sized(base, m.size, base);
    font.setWeight(weight.value_or(m.weight));
    return font;
}

QFont textFont(TextStyle style, std::optional<QFont::Weight> weight)
{
    return textFont(style, weight, QGuiApplication::font());
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    const QFont base = QGuiApplication::font();
    QFont font = sized(base, size, base);
    font.setWeight(weight);
    return font;
}

// Scaled by the application font and not by the fixed-pitch font's own size, so monospaced text
// keeps step with a textFont of the same style.
QFont monospacedFont(TextStyle style, std::optional<QFont::Weight> weight)
{
    const QFont base = QGuiApplication::font();
    const TextStyleMetrics m = textStyleMetrics(style);
    QFont font = sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), m.size, base);
    font.setWeight(weight.value_or(m.weight));
    return font;
}

qreal symbolPixelSize(const QFont &font)
{
    const qreal pixels = pixelSizeOf(font);
    return pixels > 0 ? pixels : kBodySize;
}

} // namespace tavro
