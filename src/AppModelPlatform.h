#pragma once

namespace tavro {

class Clock;
class Defaults;
class FilePicker;
class Folders;
class LoginItem;
class PermissionProbe;
class RunningApplications;
class ScreenCapture;
class Screens;
class SpeechRecognizer;
class Workspace;

// What the application model asks of the desktop directly rather than through a service.
// Accessibility trust goes through the computer-control service. Every part must outlive
// the model.
struct AppModelPlatform {
    Clock &clock;
    Defaults &defaults;
    Folders &folders;
    Screens &screens;
    // The front application's name.
    RunningApplications &runningApplications;
    LoginItem &loginItem;
    // Speech recognition and microphone authorisation, and asking for them.
    SpeechRecognizer &speechRecognizer;
    ScreenCapture &screenCapture;
    FilePicker &filePicker;
    Workspace &workspace;
    // The permission doctor's settings pages and screen-capture request.
    PermissionProbe &permissionProbe;
};

} // namespace tavro
