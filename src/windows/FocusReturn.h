#pragma once

#include "platform/RunningApplications.h"

namespace tavro {

// Gives the keyboard back to the application the user was in once one of Tavro's windows
// closes or hides. Left to itself a window manager may hand the focus to a window that takes
// none (the icon), and then keys reach no one: not even the global shortcuts fire.
inline void giveFocusBack(RunningApplications *applications)
{
    if (!applications)
        return;
    if (const auto app = applications->frontmostApplication())
        applications->activate(*app);
}

} // namespace tavro
