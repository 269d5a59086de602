#pragma once

#include "platform/GlobalShortcuts.h"

namespace tavro::test {

// Grants the combinations that are not scripted otherwise; press() stands for the user
// pressing one (it fires only while that combination is installed and ready).
class FakeGlobalShortcuts final : public GlobalShortcuts {
public:
    QList<ShortcutGrab> availability{{ShortcutCommand::lookAtScreen, ShortcutAvailability::ready},
                                     {ShortcutCommand::chatBarAtMouse, ShortcutAvailability::ready},
                                     {ShortcutCommand::toggleTalk, ShortcutAvailability::ready}};
    int installs = 0;
    int removals = 0;
    bool installed = false;

    QList<ShortcutGrab> install() override
    {
        ++installs;
        installed = true;
        return availability;
    }
    void remove() override
    {
        ++removals;
        installed = false;
    }

    bool press(ShortcutCommand command)
    {
        if (!installed || !availability.contains(ShortcutGrab{command, ShortcutAvailability::ready}))
            return false;
        emit activated(command);
        return true;
    }
};

} // namespace tavro::test
