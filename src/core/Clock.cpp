/*
 * Suspends coroutines for a span of time, either on Qt timers or on a time moved by hand. In both
 * cases a sleep awaits a Waiter held in its own coroutine frame, and the first finish(), by time
 * or by cancellation, decides the result. The manual clock lists raw pointers into those frames,
 * so a wait leaves the list before it is finished.
 */
#include "core/Clock.h"

#include <QPointer>
#include <QTimer>


#include <algorithm>

namespace tavro {

namespace detail {

void Waiter::finish(bool result)
{
    // A timeout and a cancellation can both arrive; the first sets the result and the second
    // changes nothing.
    if (m_finished)
        return;
    m_finished = true;
    m_result = result;
    const std::coroutine_handle<> handle = std::exchange(m_handle, {});
    // Nobody waits yet; a later co_await sees m_finished and goes on without suspending.
    if (!handle)
        return;
    if (m_inlineResume)
        handle.resume(); // last use of `this`
    else
        QMetaObject::invokeMethod(this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace detail

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

QCoro::Task<bool> SystemClock::sleep(std::chrono::milliseconds duration, CancelToken token)
{
    if (token.isCancelled())
        co_return false;
    detail::Waiter waiter;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &waiter, [&waiter] { waiter.finish(true); });
    // Cancellation may come from another thread: hop to the waiter's thread. The
    // registration is destroyed before the waiter, so the callback never sees a dead one.
    auto registration = token.onCancel([w = &waiter] {
        QMetaObject::invokeMethod(w, [w] { w->finish(false); }, Qt::QueuedConnection);
    });
    timer.start(std::max<std::chrono::milliseconds>(duration, std::chrono::milliseconds(0)));
    const bool completed = co_await waiter.wait();
    co_return completed;
}

struct ManualClock::Pending {
    QDateTime deadline;
    // Breaks ties, so waits with equal deadlines complete in the order they began.
    quint64 order = 0;
    detail::Waiter waiter{true};
};

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{
}

ManualClock::~ManualClock()
{
    // Waits still pending when the clock goes away end as cancelled.
    while (!m_pending.empty()) {
        Pending *p = m_pending.back();
        m_pending.pop_back();
        p->waiter.finish(false);
    }
}

QDateTime ManualClock::now() const
{
    return m_now;
}

void ManualClock::setNow(const QDateTime &now)
{
    // Completes no wait: one whose deadline is now past stays listed for a later advance().
    m_now = now;
}

QCoro::Task<bool> ManualClock::sleep(std::chrono::milliseconds duration, CancelToken token)
{
    if (token.isCancelled())
        co_return false;
    static quint64 order = 0;
    Pending pending;
    pending.deadline = m_now.addMSecs(std::max<qint64>(duration.count(), 0));
    pending.order = ++order;
    m_pending.push_back(&pending);
    // A coroutine destroyed while it waits must not leave its wait behind.
    struct Unlist {
        std::vector<Pending *> &list;
        Pending *p;
        ~Unlist() { std::erase(list, p); }
    } unlist{m_pending, &pending};
    auto registration = token.onCancel([this, p = &pending] {
        std::erase(m_pending, p);
        p->waiter.finish(false);
    });
    const bool completed = co_await pending.waiter.wait();
    co_return completed;
}

void ManualClock::advance(std::chrono::milliseconds duration)
{
    const QDateTime target = m_now.addMSecs(duration.count());
    for (;;) {
        // Searched afresh each round, since a resumed coroutine may start or cancel other waits.
        // From 9:00:00 with sleeps of 1 s and 3 s, advance(2 s) finishes the first at 9:00:01,
        // then a 500 ms sleep it starts there, and ends at 9:00:02 with the 3 s one still listed.
        auto due = std::min_element(m_pending.begin(), m_pending.end(), [](Pending *a, Pending *b) {
            return a->deadline != b->deadline ? a->deadline < b->deadline : a->order < b->order;
        });
        if (due == m_pending.end() || (*due)->deadline > target)
            break;
        Pending *p = *due;
        m_pending.erase(due);
        // After setNow() a deadline may lie in the past; time must not step back to it.
        m_now = std::max(m_now, p->deadline);
        p->waiter.finish(true);
    }
    m_now = target;
}

int ManualClock::pendingSleeps() const
{
    return int(m_pending.size());
}

} // namespace tavro
