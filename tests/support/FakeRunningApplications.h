#pragma once

#include "platform/RunningApplications.h"

namespace tavro::test {

// Scripted running applications; records every activation. An activation gives the
// application the keyboard focus, as a window manager does, unless told otherwise.
class FakeRunningApplications final : public RunningApplications {
public:
    std::optional<RunningApplication> front;
    std::optional<RunningApplication> focused;
    QList<RunningApplication> running;
    QList<RunningApplication> activated;
    bool activationTakesFocus = true;

    std::optional<RunningApplication> frontmostApplication() override { return front; }
    std::optional<RunningApplication> focusedApplication() override { return focused; }
    QList<RunningApplication> runningApplications() override { return running; }
    bool activate(const RunningApplication &application) override
    {
        activated.append(application);
        if (activationTakesFocus)
            focused = application;
        return true;
    }

    // Adds a running application named `name` (absent when nullopt) with the next process id.
    RunningApplication &add(std::optional<QString> name)
    {
        running.append({qint64(running.size() + 100), std::move(name), quint64(running.size() + 1)});
        return running.last();
    }
};

} // namespace tavro::test
