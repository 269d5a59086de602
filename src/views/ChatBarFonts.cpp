/*
 * Derives chat bar fonts from the application font by ratio.
 */
#include "views/ChatBarFonts.h"

#include <QGuiApplication>

#include <algorithm>

namespace tavro::chatbar {

QFont font(qreal size, QFont::Weight weight)
{
    constexpr qreal body = 13;
    QFont f = QGuiApplication::font();
    // pointSizeF() is -1 for a font set in pixels; that one scales in whole pixels.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * size / body);
    else
        f.setPixelSize(std::max(1, qRound(f.pixelSize() * size / body)));
    f.setWeight(weight);
    return f;
}

} // namespace tavro::chatbar
