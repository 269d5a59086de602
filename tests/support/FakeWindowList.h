#pragma once

#include "platform/WindowList.h"

namespace tavro::test {

// A scripted window list, front to back; no value stands for a list that cannot be read.
// A click reaches the first listed window whose frame holds the point.
class FakeWindowList final : public WindowList {
public:
    std::optional<QList<WindowInfo>> windows = QList<WindowInfo>{};
    std::optional<QRectF> screen = QRectF(0, 0, 1280, 800);

    std::optional<QList<WindowInfo>> onScreenWindows() override { return windows; }
    std::optional<WindowInfo> windowAt(QPointF point) override
    {
        if (!windows)
            return std::nullopt;
        for (const WindowInfo &w : *windows)
            if (w.frame && w.frame->contains(point))
                return w;
        return std::nullopt;
    }
    std::optional<QRectF> screenFrame() override { return screen; }
};

} // namespace tavro::test
