/*
 * Computes the chat bar's height from the parts it shows, and its bottom-left corner from the
 * pointer or the icon. The functions keep no state; y grows upwards, so placing the bar below
 * something means subtracting its height too.
 */
#include "windows/ChatBarLayout.h"

#include <algorithm>

namespace tavro::chatbar {

using placement::clampLowThenHigh;
using placement::maxX;
using placement::maxY;
using placement::minX;
using placement::minY;

qreal panelHeight(bool bubbleShown, bool hasPendingConfirmation, bool hasPendingAttachments)
{
    // The command bar in its margin is 74; the bubble adds 126, or 154 with Cancel and
    // Confirm; the attachment strip 52.
    const qreal content = !bubbleShown ? 74 : hasPendingConfirmation ? 228 : 200;
    // Confirmation counts only with the bubble: hidden bubble plus attachments gives 74 + 52 =
    // 126.
    return content + (hasPendingAttachments ? 52 : 0);
}

QRectF positionNearCursor(QPointF pointer, QSizeF size, const QRectF &v)
{
    const qreal w = size.width(), h = size.height();
    const qreal x = clampLowThenHigh(pointer.x() - w / 2, minX(v) + 16, maxX(v) - w - 16);
    const qreal y = clampLowThenHigh(pointer.y() - h - 44, minY(v) + 16, maxY(v) - h - 16);
    return {x, y, w, h};
}

QRectF positionBelowTavro(const QRectF &icon, QSizeF size, const QRectF &v)
{
    const qreal w = size.width(), h = size.height();
    const qreal x = clampLowThenHigh(icon.center().x() - w / 2, minX(v) + 12, maxX(v) - w - 12);
    // An icon bottom at 60 and a height of 74 give -22, raised to 12 when the visible frame starts
    // at 0.
    const qreal y = std::max(minY(icon) - h - 8, minY(v) + 12);
    return {x, y, w, h};
}

} // namespace tavro::chatbar
