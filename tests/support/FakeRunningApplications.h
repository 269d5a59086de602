#pragma once

#include "platform/RunningApplications.h"

namespace tavro::test {

// Scripted running applications; records every activation.
class FakeRunningApplications final : public RunningApplications {
public:
    std::optional<RunningApplication> front;
    QList<RunningApplication> running;
    QList<RunningApplication> activated;

    std::optional<RunningApplication> frontmostApplication() override { return front; }
    QList<RunningApplication> runningApplications() override { return running; }
    bool activate(const RunningApplication &application) override
    {
        activated.append(application);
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
