#pragma once

#include "platform/RunningApplications.h"

#include <QHash>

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
    // The desktop's clock, and each process's last key press or click on it.
    std::optional<quint32> now = 1000;
    QHash<qint64, quint32> userInput;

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

    std::optional<quint32> desktopTime() override { return now; }
    std::optional<quint32> lastUserInput(const RunningApplication &application) override
    {
        const auto it = userInput.constFind(application.processId);
        return it == userInput.cend() ? std::nullopt : std::optional<quint32>(*it);
    }

    // Adds a running application named `name` (absent when nullopt) with the next process id.
    RunningApplication &add(std::optional<QString> name)
    {
        running.append({qint64(running.size() + 100), std::move(name), quint64(running.size() + 1)});
        return running.last();
    }
};

} // namespace tavro::test
