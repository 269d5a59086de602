#pragma once

#include "core/CancelToken.h"

#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <vector>

namespace tavro {

// Time and waits. Services take a Clock so tests can drive time by hand.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;

    // Completes with true after the duration, or with false as soon as the token is
    // cancelled (also when it already is).
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancelToken token = {}) = 0;
};

// The system clock; waits run on Qt timers of the calling thread's event loop.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancelToken token = {}) override;
};

// A clock that moves only when told to. Waits complete inside advance(), in deadline
// order, so a test sees every step without sleeping.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancelToken token = {}) override;

    void setNow(const QDateTime &now);
    void advance(std::chrono::milliseconds duration);
    int pendingSleeps() const;

private:
    struct Pending;
    QDateTime m_now;
    std::vector<Pending *> m_pending;
};

namespace detail {

// One wait's outcome, set once. The awaiting coroutine resumes inside finish() when
// `inlineResume` is set (the manual clock, so a test sees every step inside advance()),
// otherwise from the event loop, so a timer never destroys itself in its own signal.
class Waiter : public QObject {
    Q_OBJECT
public:
    explicit Waiter(bool inlineResume = false)
        : m_inlineResume(inlineResume)
    {
    }
    bool isFinished() const { return m_finished; }
    bool result() const { return m_result; }
    // May destroy the waiter (its coroutine frame) before returning.
    void finish(bool result);

    // co_await waiter.wait() gives the result.
    struct Awaiter {
        Waiter *waiter;
        bool await_ready() const noexcept { return waiter->m_finished; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->m_handle = handle; }
        bool await_resume() const noexcept { return waiter->m_result; }
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    bool m_inlineResume = false;
    bool m_finished = false;
    bool m_result = false;
    std::coroutine_handle<> m_handle;
};

} // namespace detail

} // namespace tavro
