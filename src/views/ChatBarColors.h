#pragma once

#include <QColor>

namespace tavro {

// The named colours the chat bar paints with.
enum class ChatBarColor { white, black, green, mint, blue, indigo, cyan, purple, orange, yellow, red, secondary };

namespace chatbar {

// The colour as sRGB, its alpha multiplied by `opacity`. `secondary` is the secondary
// label colour, already partly transparent.
QColor color(ChatBarColor name, qreal opacity = 1.0);

} // namespace chatbar

} // namespace tavro
