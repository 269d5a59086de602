#pragma once

#include "platform/WindowList.h"

namespace tavro::test {

// A scripted window list; no value stands for a list that cannot be read.
class FakeWindowList final : public WindowList {
public:
    std::optional<QList<WindowInfo>> windows = QList<WindowInfo>{};
    std::optional<QRectF> screen = QRectF(0, 0, 1280, 800);

    std::optional<QList<WindowInfo>> onScreenWindows() override { return windows; }
    std::optional<QRectF> screenFrame() override { return screen; }
};

} // namespace tavro::test
