#pragma once

#include "core/Clock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/QtScreenCapture.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XTestInputEvents.h"
#include "services/AutomationService.h"
#include "services/BrowserUseService.h"
#include "services/ComputerControlService.h"
#include "support/ModelHarness.h"

#include <memory>

namespace tavro::test {

// The desktop's own backends, and the services over them, as the composition root builds
// them, for a desktop test to run the model on (ModelHarness::desktopInUse = &desktop.parts).
// The services wait on the system clock: an application's answers come in real time.
struct RealDesktop {
    SystemClock clock;
    std::shared_ptr<X11Display> display = X11Display::open();
    std::shared_ptr<X11RunningApplications> applications = std::make_shared<X11RunningApplications>(
        display, X11RunningApplications::namesFromDesktopEntries(DesktopEntries::load()));
    AtspiAccessibility accessibility{display};
    X11WindowList windows{display, applications};
    XTestInputEvents input{display};
    LinuxWorkspace workspace{clock};
    QtScreens screens{display};
    QtScreenCapture capture;
    AutomationService automation{workspace};
    ComputerControlService computerControl{accessibility, *applications, windows, input, clock};
    BrowserUseService browserUse{automation, &computerControl};
    ModelHarness::Desktop parts{computerControl, browserUse, automation, *applications, workspace, screens, capture};
};

} // namespace tavro::test
