#pragma once

namespace tavro {

// This program's own windows as the synthetic input meant for another application meets
// them: the chat bar, the icon, the cursor overlay and the main window may lie over the
// very element the user asked to click.
class OwnWindows {
public:
    virtual ~OwnWindows() = default;

    // While passing, clicks and wheel turns go through each of them, shown or not, to what
    // lies below; afterwards each takes its input again as it did before.
    virtual void setPassingInput(bool passing) = 0;
};

} // namespace tavro
