#pragma once

#include "AppModel.h"
#include "platform/RunningApplications.h"

namespace tavro {

// Gives the keyboard back once one of Tavro's windows closes or hides: to the application a
// running or waiting task works in, which the model brings forward, else to the one the user
// was in. Left to itself a window manager may hand the focus to a window that takes none (the
// icon), and then keys reach no one: not even the global shortcuts fire; or, under
// focus-follows-mouse, to whatever window lies under the pointer.
inline void giveFocusBack(AppModel &model, RunningApplications *applications)
{
    if (!applications || model.giveFocusToTask())
        return;
    if (const auto app = applications->frontmostApplication())
        applications->activate(*app);
}

} // namespace tavro
