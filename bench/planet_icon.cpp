// The floating icon's drawing cost: one frame of the planet (resting and with the busy,
// turning ring), and how many of the 30 ticks a second change the picture and so repaint.
#include "views/shell/PlanetIcon.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

using namespace tavro;

namespace {

constexpr double start = 800'000'000.0;

void paintFrames(benchmark::State &state, AppStatus status)
{
    planeticon::Painter painter(1);
    const auto look = planeticon::appearance(status, false);
    QImage target(72, 72, QImage::Format_ARGB32_Premultiplied);
    double t = start;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter p(&target);
        painter.paint(p, planeticon::frameAt(look, t, 1));
        t += 1.0 / 30;
    }
}

void BM_PaintRestingIcon(benchmark::State &state) { paintFrames(state, AppStatus::idle); }
void BM_PaintBusyIcon(benchmark::State &state) { paintFrames(state, AppStatus::working); }

// Ticks of one minute at 30 a second; the counter is the repaints a second.
void countRepaints(benchmark::State &state, AppStatus status)
{
    const auto look = planeticon::appearance(status, false);
    int changes = 0;
    for (auto _ : state) {
        changes = 0;
        planeticon::Frame previous = planeticon::frameAt(look, start, 1);
        for (int tick = 1; tick <= 30 * 60; ++tick) {
            const planeticon::Frame next = planeticon::frameAt(look, start + tick / 30.0, 1);
            changes += next == previous ? 0 : 1;
            previous = next;
        }
        benchmark::DoNotOptimize(changes);
    }
    state.counters["repaints_per_s"] = changes / 60.0;
}

void BM_RepaintsResting(benchmark::State &state) { countRepaints(state, AppStatus::idle); }
void BM_RepaintsBusy(benchmark::State &state) { countRepaints(state, AppStatus::working); }

} // namespace

BENCHMARK(BM_PaintRestingIcon);
BENCHMARK(BM_PaintBusyIcon);
BENCHMARK(BM_RepaintsResting)->Iterations(1);
BENCHMARK(BM_RepaintsBusy)->Iterations(1);
BENCHMARK_MAIN();
