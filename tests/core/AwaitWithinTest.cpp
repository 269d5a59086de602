/*
 * Races a task against a timeout on a hand-driven clock, so that the order of answer, timeout and
 * cancel is exact. raceInto stores the outcome through a pointer, which lets a test look before
 * and after each step of the clock.
 */
#include "core/AwaitWithin.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

// A task that finishes when the clock reaches `after`, giving `value`.
QCoro::Task<int> answerAfter(Clock &clock, std::chrono::milliseconds after, int value)
{
    co_await clock.sleep(after);
    co_return value;
}

QCoro::Task<int> answerNow(int value)
{
    co_return value;
}

// An empty outer optional means the race is still on. Once it ends, the inner one holds the
// answer, or nothing after a timeout or a cancel.
QCoro::Task<void> raceInto(Clock &clock, std::chrono::milliseconds timeout, QCoro::Task<int> task, CancelToken token,
                           std::optional<std::optional<int>> *out)
{
    *out = co_await awaitWithin(clock, timeout, std::move(task), token);
}

TEST(AwaitWithin, TheFirstOfAnswerAndTimeoutWins)
{
    ManualClock clock;
    struct Case {
        std::chrono::milliseconds answer;
        std::optional<int> expected;
    };
    for (const Case &c : {Case{100ms, 7}, Case{399ms, 7}, Case{401ms, std::nullopt}, Case{1h, std::nullopt}}) {
        std::optional<std::optional<int>> result;
        auto race = raceInto(clock, 400ms, answerAfter(clock, c.answer, 7), {}, &result);
        EXPECT_FALSE(result.has_value());
        // One step covers both 399 ms and the 400 ms timeout, so the clock must serve waits in
        // time order for 399 to win. An answer at 401 is too late.
        clock.advance(400ms);
        EXPECT_EQ(result, std::optional<std::optional<int>>(c.expected)) << c.answer.count();
        clock.advance(2h); // a late answer is dropped
        EXPECT_EQ(result, std::optional<std::optional<int>>(c.expected));
        EXPECT_EQ(clock.pendingSleeps(), 0); // no timer outlives the race
    }
}

TEST(AwaitWithin, AnAnswerInHandNeedsNoTimer)
{
    ManualClock clock;
    std::optional<std::optional<int>> result;
    auto race = raceInto(clock, 400ms, answerNow(3), {}, &result);
    EXPECT_EQ(result, std::optional<std::optional<int>>(3));
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

TEST(AwaitWithin, CancellingEndsTheWaitAtOnce)
{
    ManualClock clock;
    CancelSource cancel;
    std::optional<std::optional<int>> result;
    auto race = raceInto(clock, 400ms, answerAfter(clock, 1h, 1), cancel.token(), &result);
    EXPECT_FALSE(result.has_value());
    cancel.cancel();
    EXPECT_EQ(result, std::optional<std::optional<int>>(std::optional<int>()));

    std::optional<std::optional<int>> already;
    // With the token already cancelled, even an answer in hand is not given.
    auto again = raceInto(clock, 400ms, answerNow(5), cancel.token(), &already);
    EXPECT_EQ(already, std::optional<std::optional<int>>(std::optional<int>()));
}

} // namespace
