#include "core/WorkerCall.h"

#include "support/Coro.h"

#include <gtest/gtest.h>

#include <future>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// The end of a run waits for the workers still busy; one that outlasts the limit is named,
// and once it has finished and its result is taken it is no longer waited for.
TEST(WorkerCall, TheEndOfARunWaitsForItsWorkersWithinALimit)
{
    std::promise<void> release;
    auto call = startOnWorker([released = release.get_future().share()] {
        released.wait();
        return 7;
    }, u"blocked"_s);
    EXPECT_EQ(runningWorkers(), QStringList{u"blocked"_s});
    EXPECT_EQ(waitForWorkers(0ms), QStringList{u"blocked"_s}) << "the limit holds";

    release.set_value();
    EXPECT_TRUE(waitForWorkers(60s).isEmpty());
    EXPECT_TRUE(runningWorkers().isEmpty());
    EXPECT_EQ(test::await(workerResult(std::move(call))), 7);
    EXPECT_TRUE(waitForWorkers(0ms).isEmpty());
}

} // namespace
