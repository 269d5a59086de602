#include "AppModel.h"

#include "core/Clock.h"

namespace tavro {

void AppModel::startRoutineMonitor()
{
    m_routineMonitorTask.start([this](CancelToken token) { return routineMonitorLoop(token); });
}

QCoro::Task<void> AppModel::routineMonitorLoop(CancelToken token)
{
    using namespace std::chrono_literals;
    const JobGuard alive = guard(token);
    Clock &clock = m_platform.clock;
    while (alive) {
        checkDueRoutines();
        co_await clock.sleep(60s, token);
    }
}

} // namespace tavro
