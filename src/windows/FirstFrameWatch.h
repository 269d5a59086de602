#pragma once

#include "core/Clock.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace tavro {

// Tells when a window's first frame has gone to the window system (its first paint; the
// resumption comes from the event loop, after the flush that ends the same repaint), or,
// when the window is not painted within `limit` (not exposed, say), that a launch waits for
// it no longer. The watch owns its limit: a signal awaited with a time-out could resume from
// the time-out while the paint's queued call is still on its way to a frame gone by then.
class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QWidget *window, std::chrono::milliseconds limit)
    {
        window->installEventFilter(this);
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] { m_shown.finish(false); });
        m_limit.start(limit);
    }
    // co_await gives true for a painted frame, false when the limit came first; once.
    detail::Waiter::Awaiter shown() { return m_shown.wait(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_shown.isFinished()) {
            watched->removeEventFilter(this);
            m_limit.stop();
            m_shown.finish(true);
        }
        return false;
    }

private:
    QTimer m_limit;
    detail::Waiter m_shown;
};

} // namespace tavro
