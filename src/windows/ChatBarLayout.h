#pragma once

#include "views/ChatBarState.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <concepts>
#include <ranges>
#include <variant>

// The chat bar panel's size and place. Everything here is in screen points: origin at the
// bottom left of the main screen, y growing upwards, a rectangle's origin its bottom-left
// corner; the window converts at its boundary (core/ScreenPoints.h).
namespace tavro::chatbar {

inline constexpr qreal panelWidth = 490;

// The height is a fixed allowance per part the view shows; the panel never measures it.
qreal panelHeight(bool bubbleShown, bool hasPendingConfirmation, bool hasPendingAttachments);
QSizeF panelSize(const ChatBarState &state);

// A screen as the placements see it (platform/Screens.h gives these).
template <typename S>
concept ScreenArea = requires(const S &s) {
    { s.frame } -> std::convertible_to<QRectF>;
    { s.visibleFrame } -> std::convertible_to<QRectF>;
};
template <typename R>
concept ScreenList = std::ranges::input_range<R> && ScreenArea<std::ranges::range_value_t<R>>;

// Stands in for the visible frame when there is no screen to use.
inline constexpr QRectF noScreenFrame{0, 0, 1440, 900};

// Whether the pointer is on a screen frame. A pointer's y names the top edge of its pixel,
// so a frame holds its top edge and not its bottom one; across, its left edge and not its
// right one. Neighbouring screens so never both hold one pointer.
bool pointerIn(QPointF pointer, const QRectF &frame);

// The visible frame of the first screen whose frame passes `test`, else of the main (first)
// screen, else the stand-in.
template <ScreenList R, typename Test>
QRectF visibleFrameOfFirst(const R &screens, Test test)
{
    const QRectF *main = nullptr;
    for (const auto &screen : screens) {
        if (test(QRectF(screen.frame)))
            return screen.visibleFrame;
        if (!main)
            main = &screen.visibleFrame;
    }
    return main ? *main : noScreenFrame;
}

template <ScreenList R>
QRectF visibleFrameUnderPointer(QPointF pointer, const R &screens)
{
    return visibleFrameOfFirst(screens, [&](const QRectF &frame) { return pointerIn(pointer, frame); });
}

template <ScreenList R>
QRectF visibleFrameMeetingIcon(const QRectF &iconFrame, const R &screens)
{
    return visibleFrameOfFirst(screens, [&](const QRectF &frame) { return frame.intersects(iconFrame); });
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
template <ScreenList R>
QRectF frame(const Anchor &where, QSizeF size, const R &screens)
{
    if (const auto *icon = std::get_if<anchor::Tavro>(&where))
        return positionBelowTavro(icon->iconFrame, size, visibleFrameMeetingIcon(icon->iconFrame, screens));
    const QPointF pointer = std::get<anchor::Cursor>(where).pointer;
    return positionNearCursor(pointer, size, visibleFrameUnderPointer(pointer, screens));
}

} // namespace tavro::chatbar
