#pragma once

#include <QImage>
#include <QString>

#include <expected>

namespace tavro {

// Why the main display could not be captured, in the platform's words.
struct ScreenCaptureError {
    QString description;
    QString message() const { return description; }
    bool operator==(const ScreenCaptureError &) const = default;
};

// An image of the main display, and the permission it needs.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // Whether capturing is allowed now; never asks the user.
    virtual bool isCaptureAllowed() const = 0;
    // Asks the user where the desktop asks; true when capturing is then allowed.
    virtual bool requestCaptureAccess() = 0;
    // The whole main display as the system draws it. Main thread.
    virtual std::expected<QImage, ScreenCaptureError> captureMainDisplay() = 0;
};

} // namespace tavro
