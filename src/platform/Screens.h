#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

namespace tavro {

// The mouse position and the screens, in screen points: origin at the bottom-left corner
// of the main screen, y growing upwards.
class Screens {
public:
    struct Screen {
        QRectF frame;
        // The part not taken by panels and docks.
        QRectF visibleFrame;
        bool operator==(const Screen &) const = default;
    };

    virtual ~Screens() = default;

    virtual QPointF mouseLocation() const = 0;
    // The first is the main screen; empty when there is no screen at all.
    virtual QList<Screen> screens() const = 0;
};

} // namespace tavro
