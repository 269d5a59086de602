#pragma once

#include <QFont>

#include <optional>

namespace tavro {

// The text styles the views name. Sizes are in points of a 13-point body text and scale
// with the application font, so a user's larger font makes every style larger.
enum class TextStyle { largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2 };

struct TextStyleMetrics {
    qreal size;
    QFont::Weight weight;
};

TextStyleMetrics textStyleMetrics(TextStyle style);

// How much larger the application font is than the 13-point body text the sizes assume.
qreal fontScale(const QFont &base);
qreal fontScale();

// The style's font off `base` (the application font by default), in the style's weight or
// in `weight` where a view gives one.
QFont textFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
QFont textFont(TextStyle style, std::optional<QFont::Weight> weight, const QFont &base);

// "The system font at size N", scaled like the text styles.
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);

// The style's size in the fixed-pitch system font.
QFont monospacedFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

// Height of the glyph box a symbol gets at a font of this size (in device-independent pixels).
qreal symbolPixelSize(const QFont &font);

} // namespace tavro
