#pragma once

#include "core/CancelToken.h"
#include "core/Clock.h"

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace tavro {

namespace detail {

// The first of a task's result and a timeout; whichever comes first resumes the waiter.
template <typename T>
struct Race {
    std::optional<T> value;
    bool done = false;
    std::coroutine_handle<> waiting;
    CancelSource stopTimer;

    void finish()
    {
        if (done)
            return;
        done = true;
        stopTimer.cancel();
        if (const auto handle = std::exchange(waiting, {}))
            handle.resume();
    }

    struct Awaiter {
        Race *race;
        bool await_ready() const noexcept { return race->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiting = handle; }
        void await_resume() const noexcept {}
    };
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    T value = co_await task;
    if (!race->done) {
        race->value = std::move(value);
        race->finish();
    }
}

template <typename T>
QCoro::Task<void> expire(Clock &clock, std::chrono::milliseconds timeout, CancelToken outer,
                         std::shared_ptr<Race<T>> race)
{
    CancelSource stop = race->stopTimer;
    const auto registration = outer.onCancel([stop]() mutable { stop.cancel(); });
    co_await clock.sleep(timeout, stop.token());
    race->finish();
}

} // namespace detail

// Awaits the task for at most `timeout` on the clock. No value when the time ran out or
// the token was cancelled first; the task still runs to its end and its late result is
// dropped, so it must keep alive whatever it uses.
template <typename T>
QCoro::Task<std::optional<T>> awaitWithin(Clock &clock, std::chrono::milliseconds timeout, QCoro::Task<T> task,
                                          CancelToken token = {})
{
    auto race = std::make_shared<detail::Race<T>>();
    if (token.isCancelled())
        co_return std::nullopt;
    detail::settle(std::move(task), race);
    if (!race->done) {
        detail::expire(clock, timeout, token, race);
        co_await typename detail::Race<T>::Awaiter{race.get()};
    }
    co_return std::move(race->value);
}

} // namespace tavro
