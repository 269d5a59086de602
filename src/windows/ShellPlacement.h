#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <optional>
#include <ranges>

// Where the shell's windows go. Everything here is in screen points: origin at the bottom
// left of the main screen, y growing upwards, a rectangle's origin its bottom-left corner
// (core/ScreenPoints.h converts at the window boundary).
namespace tavro::placement {

// A screen as placements see it: its whole frame and the part windows may use.
template <typename S>
concept ScreenArea = requires(const S &s) {
    { s.frame } -> std::convertible_to<QRectF>;
    { s.visibleFrame } -> std::convertible_to<QRectF>;
};

template <typename R>
concept ScreenList = std::ranges::input_range<R> && ScreenArea<std::ranges::range_value_t<R>>;

// Stands in for the visible frame when there is no screen at all.
inline constexpr QRectF noScreenFrame{0, 0, 1440, 900};

inline qreal minX(const QRectF &r) { return r.x(); }
inline qreal maxX(const QRectF &r) { return r.x() + r.width(); }
inline qreal minY(const QRectF &r) { return r.y(); }
inline qreal maxY(const QRectF &r) { return r.y() + r.height(); }

// Whether the pointer is over a rectangle. A pointer's y names the top edge of its pixel,
// so a rectangle holds its top edge and not its bottom one; across, the left edge and not
// the right one.
inline bool pointerIn(QPointF pointer, const QRectF &r)
{
    return pointer.x() >= minX(r) && pointer.x() < maxX(r) && pointer.y() > minY(r) && pointer.y() <= maxY(r);
}

// The lower bound first, then the upper: where the room is too small, the upper bound wins.
inline qreal clampLowThenHigh(qreal value, qreal low, qreal high)
{
    return std::min(std::max(value, low), high);
}

// The visible frame of the first screen whose frame passes `test`, else of the main
// (first) screen, else the stand-in.
template <ScreenList R, typename Test>
QRectF visibleFrameOfFirst(const R &screens, Test test)
{
    const QRectF *main = nullptr;
    for (const auto &screen : screens) {
        const QRectF &frame = screen.frame;
        if (test(frame))
            return screen.visibleFrame;
        if (!main)
            main = &screen.visibleFrame;
    }
    return main ? *main : noScreenFrame;
}

// The visible frame of the first screen whose frame holds the pointer, else of the main
// (first) screen, else the stand-in.
template <ScreenList R>
QRectF visibleFrameUnderPointer(QPointF pointer, const R &screens)
{
    return visibleFrameOfFirst(screens, [&](const QRectF &frame) { return pointerIn(pointer, frame); });
}

// The frame moved clear of `keepClear` (rectangles that must stay in sight: the main window's
// composer and confirmation bar for the chat bar, the chat bar for the icon) when it meets one
// of them: just above, below, left or right of them all, whichever stays `margin` inside the
// visible frame and moves it least. Unchanged when it meets none, or when nowhere clear fits.
inline QRectF clearOf(const QRectF &frame, const QList<QRectF> &keepClear, const QRectF &visibleFrame, qreal margin)
{
    QRectF blocked;
    for (const QRectF &r : keepClear)
        if (!r.isEmpty())
            blocked = blocked.isEmpty() ? r : blocked.united(r);
    if (blocked.isEmpty() || !blocked.intersects(frame))
        return frame;
    const qreal w = frame.width(), h = frame.height();
    const QPointF at = frame.topLeft();
    const QPointF candidates[] = {
        {at.x(), maxY(blocked) + margin},     // above them
        {at.x(), minY(blocked) - margin - h}, // below them
        {minX(blocked) - margin - w, at.y()}, // to their left
        {maxX(blocked) + margin, at.y()},     // to their right
    };
    const auto moved = [&](const QRectF &r) { return QLineF(r.center(), frame.center()).length(); };
    std::optional<QRectF> best;
    for (QPointF c : candidates) {
        // Kept inside the visible frame along the other axis too.
        c.setX(clampLowThenHigh(c.x(), minX(visibleFrame) + margin, maxX(visibleFrame) - w - margin));
        c.setY(clampLowThenHigh(c.y(), minY(visibleFrame) + margin, maxY(visibleFrame) - h - margin));
        const QRectF placed(c, frame.size());
        if (placed.intersects(blocked) || !visibleFrame.contains(placed))
            continue;
        if (!best || moved(placed) < moved(*best))
            best = placed;
    }
    return best.value_or(frame);
}

// The floating icon: a 72-point square that trails the pointer.
namespace icon {

inline constexpr QSizeF size{72, 72};
inline constexpr qreal edgeMargin = 8;
inline constexpr qreal restDistance = 120;
inline constexpr qreal easing = 0.07;
// From the pointer to the origin the icon eases towards: its centre 78 points to the right
// of the pointer and 50 below it.
inline constexpr QPointF targetOffset{42, -86};

// Keeps the icon 8 points inside every edge of the visible frame.
inline QPointF clampedOrigin(QPointF proposed, const QRectF &visible)
{
    return {clampLowThenHigh(proposed.x(), minX(visible) + edgeMargin, maxX(visible) - size.width() - edgeMargin),
            clampLowThenHigh(proposed.y(), minY(visible) + edgeMargin, maxY(visible) - size.height() - edgeMargin)};
}

// Kept inside the screen that holds the pointer, not the one that holds the icon.
template <ScreenList R>
QPointF clampedOrigin(QPointF proposed, QPointF pointer, const R &screens)
{
    return clampedOrigin(proposed, visibleFrameUnderPointer(pointer, screens));
}

// Where the icon first appears.
template <ScreenList R>
QPointF firstOrigin(QPointF pointer, const R &screens)
{
    return clampedOrigin(pointer + targetOffset, pointer, screens);
}

// One follow step: no value while the pointer is within the rest distance of the icon's
// centre (then nothing else is read); otherwise the origin moved 7 percent of the way to
// the target and kept on the pointer's screen.
template <ScreenList R>
std::optional<QPointF> followStep(QPointF origin, QPointF pointer, const R &screens)
{
    const QPointF centre = origin + QPointF(size.width() / 2, size.height() / 2);
    if (std::hypot(pointer.x() - centre.x(), pointer.y() - centre.y()) <= restDistance)
        return std::nullopt;
    const QPointF target = pointer + targetOffset;
    const QPointF eased = origin + (target - origin) * easing;
    return clampedOrigin(eased, pointer, screens);
}

inline QRectF frame(QPointF origin) { return {origin, size}; }

} // namespace icon

// The cursor overlay: a 34-point square whose origin is the assistant cursor's position.
namespace overlay {

inline constexpr QSizeF size{34, 34};

inline QRectF frame(QPointF aiCursorPosition) { return {aiCursorPosition, size}; }
// Where the glyph's tip sits: 3 points right of and 32 above the position.
inline QPointF glyphTip(QPointF aiCursorPosition) { return aiCursorPosition + QPointF(3, 32); }

} // namespace overlay

// The main window opened from the tray menu: up and left of the pointer, never closer to
// the bottom-left corner than (40, 80).
inline QPointF mainWindowOrigin(QPointF pointer)
{
    return {std::max(pointer.x() - 230, 40.0), std::max(pointer.y() - 700, 80.0)};
}

} // namespace tavro::placement
