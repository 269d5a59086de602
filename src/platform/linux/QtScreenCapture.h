#pragma once

#include "platform/ScreenCapture.h"

namespace tavro {

// The main display through QScreen::grabWindow. On X11 every client may read the screen,
// so capturing is always allowed.
class QtScreenCapture final : public ScreenCapture {
public:
    bool isCaptureAllowed() const override { return true; }
    bool requestCaptureAccess() override { return true; }
    std::expected<QImage, ScreenCaptureError> captureMainDisplay() override;
};

} // namespace tavro
