#pragma once

#include "core/Clock.h"

#include <QDateTime>
#include <QPointF>

#include <chrono>
#include <optional>

namespace tavro {

// Counts the presses of one click series the way the desktop does: a press within the
// double-click interval of the previous one, and near it, continues the series; any other
// press starts a new one. Nothing waits to tell a click from a double click.
class ClickCounter {
public:
    ClickCounter(const Clock &clock, std::chrono::milliseconds interval, qreal maxDistance);

    // The press's place in its series: 1 for the first, 2 for the second, and so on.
    int press(QPointF position);

    // A series' first press is a click; every later one a double click.
    static bool isDoubleClick(int count) { return count >= 2; }

private:
    const Clock &m_clock;
    std::chrono::milliseconds m_interval;
    qreal m_maxDistance;
    std::optional<QDateTime> m_lastPress;
    QPointF m_lastPosition;
    int m_count = 0;
};

} // namespace tavro
