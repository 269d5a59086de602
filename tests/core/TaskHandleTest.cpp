/*
 * Checks which job a TaskHandle cancels when it starts, replaces, cancels or is destroyed. Jobs
 * sleep on a manual clock, so they end only by cancellation or when a test advances the time, and
 * the order of the recorded ends shows what happened.
 */
#include "core/Clock.h"
#include "core/TaskHandle.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

// A job that waits once and records how its wait ended.
struct Recorder {
    ManualClock clock;
    QList<QString> ends;

    QCoro::Task<void> job(QString name, CancelToken token)
    {
        // The sleep gives true when its time has passed and false when the token was cancelled.
        const bool slept = co_await clock.sleep(1s, token);
        ends.append(name + (slept ? QStringLiteral(" finished") : QStringLiteral(" cancelled")));
    }
    TaskHandle::Job named(const QString &name)
    {
        // The job keeps using this Recorder after the call, so tests declare the Recorder before
        // the handle.
        return [this, name](CancelToken token) { return job(name, token); };
    }
};

TEST(TaskHandle, StartingCancelsTheRunningJobFirst)
{
    Recorder r;
    TaskHandle handle;
    handle.start(r.named(QStringLiteral("first")));
    handle.start(r.named(QStringLiteral("second")));
    EXPECT_EQ(r.ends, QList<QString>{QStringLiteral("first cancelled")});
    r.clock.advance(1s);
    EXPECT_EQ(r.ends, (QList<QString>{QStringLiteral("first cancelled"), QStringLiteral("second finished")}));
}

TEST(TaskHandle, ReplacingLeavesTheRunningJobAlone)
{
    Recorder r;
    TaskHandle handle;
    handle.start(r.named(QStringLiteral("first")));
    handle.replace(r.named(QStringLiteral("second")));
    handle.cancel();
    // The first job no longer belongs to the handle, so cancel() misses it and it sleeps on until
    // the clock advances.
    EXPECT_EQ(r.ends, QList<QString>{QStringLiteral("second cancelled")});
    r.clock.advance(1s);
    EXPECT_EQ(r.ends, (QList<QString>{QStringLiteral("second cancelled"), QStringLiteral("first finished")}));
    EXPECT_FALSE(handle.hasJob());
}

TEST(TaskHandle, DestroyingTheHandleCancelsItsJob)
{
    Recorder r;
    {
        TaskHandle handle;
        handle.start(r.named(QStringLiteral("only")));
        EXPECT_TRUE(handle.hasJob());
    }
    EXPECT_EQ(r.ends, QList<QString>{QStringLiteral("only cancelled")});
    EXPECT_EQ(r.clock.pendingSleeps(), 0);
}

} // namespace
