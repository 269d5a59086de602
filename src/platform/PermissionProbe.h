#pragma once

#include <QString>

namespace tavro {

// What the permission doctor asks of the desktop beyond the states the model reads: the
// desktop's own settings pages for each permission, and the screen-capture request.
class PermissionProbe {
public:
    enum class Pane { microphone, speechRecognition, screenCapture, accessibility };

    virtual ~PermissionProbe() = default;

    // Whether a settings tool with a page for the pane is installed here.
    virtual bool canOpenSettings(Pane pane) const = 0;
    // Starts that tool at the page, detached; false when none could be started.
    virtual bool openSettings(Pane pane) = 0;
    // Asks for screen capture where the desktop has such a permission.
    virtual void requestScreenCapture() = 0;
    // Whether the desktop has a sound source to listen to (a microphone, not the echo of
    // what plays).
    virtual bool hasMicrophone() const = 0;
};

} // namespace tavro
