#include "windows/ChatBarLayout.h"

#include <algorithm>

namespace tavro::chatbar {

namespace {

// The lower bound first, then the upper: where the room is too small, the upper bound wins.
qreal lowThenHigh(qreal value, qreal low, qreal high) { return std::min(std::max(value, low), high); }

} // namespace

qreal panelHeight(bool bubbleShown, bool hasPendingConfirmation, bool hasPendingAttachments)
{
    // The command bar in its margin is 74; the bubble adds 126, or 154 with Cancel and
    // Confirm; the attachment strip 52.
    const qreal content = !bubbleShown ? 74 : hasPendingConfirmation ? 228 : 200;
    return content + (hasPendingAttachments ? 52 : 0);
}

QSizeF panelSize(const ChatBarState &state)
{
    return {panelWidth, panelHeight(shouldShowPreview(state), state.pendingConfirmation.has_value(),
                                    !state.pendingAttachments.isEmpty())};
}

bool pointerIn(QPointF p, const QRectF &r)
{
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() > r.top() && p.y() <= r.top() + r.height();
}

// QRectF's top() is the smaller y, which in screen points is the bottom edge.
QRectF positionNearCursor(QPointF pointer, QSizeF size, const QRectF &v)
{
    const qreal w = size.width(), h = size.height();
    const qreal minX = v.left(), maxX = v.left() + v.width(), minY = v.top(), maxY = v.top() + v.height();
    const qreal x = lowThenHigh(pointer.x() - w / 2, minX + 16, maxX - w - 16);
    const qreal y = lowThenHigh(pointer.y() - h - 44, minY + 16, maxY - h - 16);
    return {x, y, w, h};
}

QRectF positionBelowTavro(const QRectF &icon, QSizeF size, const QRectF &v)
{
    const qreal w = size.width(), h = size.height();
    const qreal minX = v.left(), maxX = v.left() + v.width(), minY = v.top();
    const qreal x = lowThenHigh(icon.center().x() - w / 2, minX + 12, maxX - w - 12);
    const qreal y = std::max(icon.top() - h - 8, minY + 12);
    return {x, y, w, h};
}

} // namespace tavro::chatbar
