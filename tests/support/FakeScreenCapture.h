#pragma once

#include "platform/ScreenCapture.h"

#include <QColor>

namespace tavro::test {

// A screen of one colour, or a capture that fails; records captures and access requests.
class FakeScreenCapture final : public ScreenCapture {
public:
    bool allowed = true;
    // Whether asking grants access.
    bool grantsWhenAsked = true;
    std::optional<ScreenCaptureError> failure;
    QImage image = solid(QSize(64, 40), Qt::darkCyan);

    int captures = 0;
    int requests = 0;

    bool isCaptureAllowed() const override { return allowed; }
    bool requestCaptureAccess() override
    {
        ++requests;
        allowed = allowed || grantsWhenAsked;
        return allowed;
    }
    std::expected<QImage, ScreenCaptureError> captureMainDisplay() override
    {
        ++captures;
        if (failure)
            return std::unexpected(*failure);
        return image;
    }

    static QImage solid(QSize size, QColor colour)
    {
        QImage result(size, QImage::Format_RGB32);
        result.fill(colour);
        return result;
    }
};

} // namespace tavro::test
