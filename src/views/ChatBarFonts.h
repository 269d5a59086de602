#pragma once

#include <QFont>

namespace tavro::chatbar {

// Text sizes of the chat bar, in points of a 13-point body text; they scale with the
// application's font, which stands for that body.
inline constexpr qreal captionSize = 10;
inline constexpr qreal caption2Size = 10;

QFont font(qreal size, QFont::Weight weight = QFont::Normal);

} // namespace tavro::chatbar
