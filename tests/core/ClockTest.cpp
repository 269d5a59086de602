/*
 * Pins down how waits, time and cancellation work together. sleepInto and chain start coroutines
 * that park on a clock; the tests then advance time or cancel the token and see at once what was
 * resumed. The SystemClock test waits in real time instead.
 */
#include "core/CancelToken.h"
#include "core/Clock.h"
#include "support/Coro.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

// The result stays empty while the wait lasts, then is true if the time was reached and false if
// the token was cancelled.
QCoro::Task<void> sleepInto(Clock &clock, std::chrono::milliseconds d, CancelToken token, std::optional<bool> *out)
{
    *out = co_await clock.sleep(d, token);
}

TEST(ManualClock, WaitsCompleteOnlyWhenTimeReachesThem)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    std::optional<bool> first, second;
    auto a = sleepInto(clock, 500ms, {}, &first);
    auto b = sleepInto(clock, 200ms, {}, &second);
    EXPECT_EQ(clock.pendingSleeps(), 2);
    clock.advance(199ms);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    // 199 + 1 ms lands exactly on 200, and a wait due at that moment is served.
    clock.advance(1ms);
    EXPECT_EQ(second, true);
    EXPECT_FALSE(first);
    clock.advance(10s);
    EXPECT_EQ(first, true);
    EXPECT_EQ(clock.now(), start.addMSecs(10200));
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

TEST(ManualClock, CancellationEndsAWaitAtOnce)
{
    ManualClock clock;
    CancelSource source;
    std::optional<bool> result;
    auto task = sleepInto(clock, 1h, source.token(), &result);
    source.cancel();
    EXPECT_EQ(result, false);
    EXPECT_EQ(clock.pendingSleeps(), 0);

    std::optional<bool> already;
    auto again = sleepInto(clock, 1ms, source.token(), &already);
    EXPECT_EQ(already, false);
}

QCoro::Task<void> chain(Clock &clock, QList<int> *marks)
{
    for (int i = 0; i < 3; ++i) {
        co_await clock.sleep(100ms);
        marks->append(i);
    }
}

TEST(ManualClock, AWaitStartedInsideAdvanceIsAlsoServed)
{
    ManualClock clock;
    QList<int> marks;
    auto task = chain(clock, &marks);
    // Waits fall due at 100, 200 and 300 ms. The second starts while advance is at work and must
    // count from 100, not 250, or mark 1 would be missing here.
    clock.advance(250ms);
    EXPECT_EQ(marks, (QList<int>{0, 1}));
    clock.advance(50ms);
    EXPECT_EQ(marks, (QList<int>{0, 1, 2}));
}

TEST(SystemClock, CancelFromATimerEndsAWaitEarly)
{
    SystemClock clock;
    CancelSource source;
    QTimer::singleShot(10ms, [&] { source.cancel(); });
    const bool completed = test::await(clock.sleep(1h, source.token()));
    EXPECT_FALSE(completed);
    EXPECT_TRUE(test::await(clock.sleep(1ms)));
}

TEST(CancelToken, CallbacksRunOnceAndRegistrationsDetach)
{
    CancelSource source;
    int calls = 0, detached = 0;
    // The registration must be held: dropping it detaches the callback, as `gone` shows.
    auto keep = source.token().onCancel([&] { ++calls; });
    {
        auto gone = source.token().onCancel([&] { ++detached; });
    }
    EXPECT_FALSE(source.token().isCancelled());
    source.cancel();
    source.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(detached, 0);
    EXPECT_TRUE(source.token().isCancelled());
    EXPECT_FALSE(CancelToken().isCancelled());
    int late = 0;
    // Registering on a cancelled token runs the callback straight away.
    auto r = source.token().onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(CancelToken, ARegistrationThatAnEarlierCallbackDestroysDoesNotRun)
{
    CancelSource source;
    int ran = 0;
    // Made empty first so that the earlier callback can refer to it; it is filled only after
    // `first` is registered, which puts it second in line.
    auto later = std::make_unique<CancelToken::Registration>();
    auto first = source.token().onCancel([&] { later.reset(); });
    *later = source.token().onCancel([&] { ++ran; });
    source.cancel();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(later, nullptr);
}

// A cancel whose first callback lets time pass ends a second wait on the same token; that
// wait's frame is gone, and its own callback must not reach into it (AddressSanitizer
// reports a use of the freed frame otherwise).
TEST(ManualClock, AWaitThatEndsWhileItsTokenIsCancelledIsNotTouchedAfter)
{
    ManualClock clock;
    CancelSource source;
    // Registered before the wait, so it runs first on cancel. Its 10 s step passes the 5 s wait,
    // which therefore ends with true, not false, while the cancel is still under way.
    auto first = source.token().onCancel([&] { clock.advance(10s); });
    std::optional<bool> slept;
    auto task = sleepInto(clock, 5s, source.token(), &slept);
    ASSERT_FALSE(slept.has_value());
    source.cancel();
    EXPECT_EQ(slept, true);
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

} // namespace
