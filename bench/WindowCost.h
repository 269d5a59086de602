#pragma once

// What a window's benchmarks measure a change by: the wall time and the main thread's CPU
// from the change until the event loop has laid out and painted what it caused.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <ctime>

namespace tavro::bench {

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// What the event loop does after a change: deferred deletes, the layout, the paint.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

template <class F>
Cost measure(F &&change)
{
    QElapsedTimer wall;
    const double cpu = threadCpuMs();
    wall.start();
    change();
    settle();
    return {double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpu};
}

} // namespace tavro::bench
