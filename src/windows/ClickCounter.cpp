/*
 * Compares each press with the previous one alone, so a series may drift further than
 * m_maxDistance in total.
 */
#include "windows/ClickCounter.h"

#include <cmath>

namespace tavro {

ClickCounter::ClickCounter(const Clock &clock, std::chrono::milliseconds interval, qreal maxDistance)
    : m_clock(clock)
    , m_interval(interval)
    , m_maxDistance(maxDistance)
{
}

int ClickCounter::press(QPointF position)
{
    const QDateTime now = m_clock.now();
    const QPointF moved = position - m_lastPosition;
    // With an interval of 400 ms, a press exactly 400 ms later starts again at 1, as does one
    // after the clock was set back.
    const bool continues = m_lastPress && m_lastPress->msecsTo(now) >= 0
                           && m_lastPress->msecsTo(now) < m_interval.count()
                           && std::hypot(moved.x(), moved.y()) <= m_maxDistance;
    m_count = continues ? m_count + 1 : 1;
    m_lastPress = now;
    m_lastPosition = position;
    return m_count;
}

} // namespace tavro
