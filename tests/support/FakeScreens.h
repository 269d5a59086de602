#pragma once

#include "platform/Screens.h"

namespace tavro::test {

// One 1280 by 800 main screen with a 24-point menu bar, and a pointer the test moves.
class FakeScreens final : public Screens {
public:
    QPointF mouse{640, 400};
    QList<Screen> all{{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 776)}};

    QPointF mouseLocation() const override { return mouse; }
    QList<Screen> screens() const override { return all; }
};

} // namespace tavro::test
