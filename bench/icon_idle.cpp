// The shown planet icon left alone: the share of one core the process spends on it (its
// 30-a-second timeline, the repaints when the picture changes, handing frames to the
// window system) over ten seconds of real time. Under xvfb-run the frames also go to X.
// For scale, an empty timer that wakes as often as the resting icon repaints.
#include "core/Clock.h"
#include "views/TavroIconView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <sys/resource.h>

using namespace tavro;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void idleIcon(benchmark::State &state, AppStatus status)
{
    SystemClock clock;
    TavroIconView view(clock);
    view.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    view.setStatus(status, false);
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.show();
    constexpr int seconds = 10;
    for (auto _ : state) {
        // exit(), not quit(): quitting closes the windows.
        QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(0); }); // settle after showing
        QCoreApplication::exec();
        counter.paints = 0;
        const double cpuBefore = cpuSeconds();
        QTimer::singleShot(seconds * 1000, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        state.counters["cpu_percent"] = (cpuSeconds() - cpuBefore) / seconds * 100;
        state.counters["paints_per_s"] = double(counter.paints) / seconds;
    }
}

void BM_IdleRestingIcon(benchmark::State &state) { idleIcon(state, AppStatus::idle); }

void BM_EmptyTimer15PerSecond(benchmark::State &state)
{
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(1000 / 15);
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        QTimer::singleShot(10'000, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        state.counters["cpu_percent"] = (cpuSeconds() - cpuBefore) / 10 * 100;
    }
}
void BM_IdleBusyIcon(benchmark::State &state) { idleIcon(state, AppStatus::working); }

} // namespace

BENCHMARK(BM_IdleRestingIcon)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleBusyIcon)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EmptyTimer15PerSecond)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
