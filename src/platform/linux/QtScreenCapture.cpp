/*
 * Grabs the primary screen as an image, or returns an error with a readable message.
 */
#include "platform/linux/QtScreenCapture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace tavro {

std::expected<QImage, ScreenCaptureError> QtScreenCapture::captureMainDisplay()
{
    QScreen *main = QGuiApplication::primaryScreen();
    if (!main)
        return std::unexpected(ScreenCaptureError{QStringLiteral("There is no screen to capture.")});
    // Window 0 means the whole screen; a failed grab shows up as a null image.
    const QImage image = main->grabWindow(0).toImage();
    if (image.isNull())
        return std::unexpected(ScreenCaptureError{QStringLiteral("The screen could not be read.")});
    return image;
}

} // namespace tavro
