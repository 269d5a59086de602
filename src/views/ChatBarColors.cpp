/*
 * Maps each named chat bar colour to a fixed RGB value and applies an opacity to it.
 */
#include "views/ChatBarColors.h"

namespace tavro::chatbar {

QColor color(ChatBarColor name, qreal opacity)
{
    QColor c;
    // A new enumerator needs its own case, or c stays an invalid QColor.
    switch (name) {
    case ChatBarColor::white: c = QColor(255, 255, 255); break;
    case ChatBarColor::black: c = QColor(0, 0, 0); break;
    case ChatBarColor::green: c = QColor(52, 199, 89); break;
    case ChatBarColor::mint: c = QColor(0, 199, 190); break;
    case ChatBarColor::blue: c = QColor(0, 122, 255); break;
    case ChatBarColor::indigo: c = QColor(88, 86, 214); break;
    case ChatBarColor::cyan: c = QColor(50, 173, 230); break;
    case ChatBarColor::purple: c = QColor(175, 82, 222); break;
    case ChatBarColor::orange: c = QColor(255, 149, 0); break;
    case ChatBarColor::yellow: c = QColor(255, 204, 0); break;
    case ChatBarColor::red: c = QColor(255, 59, 48); break;
    case ChatBarColor::secondary: c = QColor(60, 60, 67, 153); break;
    }
    // Multiplying keeps built-in transparency: secondary has alpha 153/255 = 0.6, so opacity 0.5
    // gives 0.3.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

} // namespace tavro::chatbar
