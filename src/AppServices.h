#pragma once

#include "core/Clock.h"
#include "platform/Defaults.h"
#include "services/TaskRunnerService.h"

#include <memory>

namespace tavro {

// The composition root: builds every service once, with the Linux backends, and keeps
// them for the whole run.
class AppServices {
public:
    AppServices();
    ~AppServices();

    Clock &clock() { return *m_clock; }
    Defaults &defaults() { return *m_defaults; }
    TaskRunnerService &taskRunner() { return m_taskRunner; }

private:
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Defaults> m_defaults;
    TaskRunnerService m_taskRunner;
};

} // namespace tavro
