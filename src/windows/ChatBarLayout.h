#pragma once

#include "windows/ShellPlacement.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <variant>

// The chat bar panel's size and place. Everything here is in screen points: origin at the
// bottom left of the main screen, y growing upwards, a rectangle's origin its bottom-left
// corner; the window converts at its boundary (core/ScreenPoints.h).
namespace tavro::chatbar {

inline constexpr qreal panelWidth = 490;
// How far the bar stays inside the visible frame near the pointer, and away from what it
// keeps clear of.
inline constexpr qreal edgeMargin = 16;

// The height is a fixed allowance per part the view shows.
qreal panelHeight(bool bubbleShown, bool hasPendingConfirmation, bool hasPendingAttachments);

// The visible frame of the first screen whose frame meets the icon, else of the main
// (first) screen, else the stand-in.
template <placement::ScreenList R>
QRectF visibleFrameMeetingIcon(const QRectF &iconFrame, const R &screens)
{
    return placement::visibleFrameOfFirst(screens, [&](const QRectF &frame) { return frame.intersects(iconFrame); });
}

// Centred on the pointer with the bar's top edge 44 points below it, kept 16 points inside
// the visible frame.
QRectF positionNearCursor(QPointF pointer, QSizeF size, const QRectF &visibleFrame);

// Centred under the icon with the bar's top edge 8 points below it, kept 12 points inside
// the visible frame at the sides and the bottom; nothing holds it at the top.
QRectF positionBelowTavro(const QRectF &iconFrame, QSizeF size, const QRectF &visibleFrame);

// Where the bar is placed. Both anchors hold what they were opened with: the icon frame at
// the click, or the pointer when the bar opened. The bar does not chase the pointer on later
// refreshes, so its Stop and Confirm buttons stay where the user is reaching for them while
// a reply streams in; a refresh only follows the bar's height and the screens' edges. The
// window starts with a cursor anchor at the pointer as it is then; every show sets the
// anchor first.
namespace anchor {
struct Tavro {
    QRectF iconFrame;
    bool operator==(const Tavro &) const = default;
};
struct Cursor {
    QPointF pointer;
    bool operator==(const Cursor &) const = default;
};
} // namespace anchor

using Anchor = std::variant<anchor::Tavro, anchor::Cursor>;

// The panel's frame for its size, placed by the anchor on the screens as they are now.
template <placement::ScreenList R>
QRectF frame(const Anchor &where, QSizeF size, const R &screens)
{
    if (const auto *icon = std::get_if<anchor::Tavro>(&where))
        return positionBelowTavro(icon->iconFrame, size, visibleFrameMeetingIcon(icon->iconFrame, screens));
    const QPointF pointer = std::get<anchor::Cursor>(where).pointer;
    return positionNearCursor(pointer, size, placement::visibleFrameUnderPointer(pointer, screens));
}

} // namespace tavro::chatbar
