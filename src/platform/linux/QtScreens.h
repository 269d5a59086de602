#pragma once

#include "platform/Screens.h"

namespace tavro {

// The pointer and the screens through QCursor and QScreen (needs a QGuiApplication),
// converted from Qt's top-left coordinates to screen points.
class QtScreens final : public Screens {
public:
    QPointF mouseLocation() const override;
    QList<Screen> screens() const override;
};

} // namespace tavro
