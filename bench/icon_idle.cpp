// The shown planet icon left alone: the share of one core the process spends on it (its
// 30-a-second timeline, the repaints when the picture changes, handing frames to the
// window system) over ten seconds of real time. Under xvfb-run the frames also go to X.
// For scale, an empty timer that wakes as often as the resting icon repaints.
// The shell cases run the whole desktop shell as the program does (the floating icon
// following the pointer, the cursor overlay shown) for TAVRO_IDLE_SECONDS (60) with the
// pointer resting, and with the pointer moving on a circle. The pointer is moved by a
// second process (this program with --move-pointer) where an X server runs, so that the
// moving costs the measured process nothing but following it.
#include "AppModel.h"
#include "AppServices.h"
#include "core/Clock.h"
#include "platform/Screens.h"
#include "platform/linux/X11ShellWindows.h"
#include "views/shell/TavroIconView.h"
#include "windows/CursorOverlayWindowController.h"
#include "windows/FloatingTavroWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <X11/Xlib.h>

#include <cmath>
#include <thread>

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

void useHome(const QString &home)
{
    for (const char *folder : {".config", ".local/share", ".cache", "Documents"})
        QDir(home).mkpath(QString::fromLatin1(folder));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home + QStringLiteral("/.config"));
}

void idleShell(benchmark::State &state, bool pointerMoves)
{
    QTemporaryDir home;
    useHome(home.path());
    AppServices services;
    [[maybe_unused]] auto loading = services.start();
    QCoreApplication::processEvents();
    X11ShellWindows shell;
    CursorOverlayWindowController overlay(services.model(), shell);
    FloatingTavroWindowController icon(services.model(), services.screens(), shell, services.clock(), {}, {});
    QCursor::setPos(400, 400);
    overlay.show();
    icon.setCurrentOrigin(icon.clampedOrigin(services.screens().mouseLocation() + QPointF(42, -86)));
    icon.show();
    icon.startFollowingCursor();
    // The pointer circles 300 pixels wide once every four seconds: from another process on
    // X, from a timer here on other platforms.
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    QProcess moverProcess;
    QTimer mover;
    mover.setInterval(16);
    QObject::connect(&mover, &QTimer::timeout, [step = 0]() mutable {
        const double a = 2 * M_PI * (++step) / 250.0;
        QCursor::setPos(int(500 + 150 * std::cos(a)), int(400 + 150 * std::sin(a)));
    });
    const auto startMoving = [&] {
        if (!onX) {
            mover.start();
            return;
        }
        moverProcess.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--move-pointer")});
        moverProcess.waitForStarted();
    };
    const auto stopMoving = [&] {
        mover.stop();
        if (moverProcess.state() != QProcess::NotRunning) {
            moverProcess.kill();
            moverProcess.waitForFinished();
        }
    };
    const int seconds = qEnvironmentVariableIntValue("TAVRO_IDLE_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TAVRO_IDLE_SECONDS") : 60;
    for (auto _ : state) {
        QTimer::singleShot(1500, qApp, [] { QCoreApplication::exit(0); }); // settle, let the icon arrive
        QCoreApplication::exec();
        if (pointerMoves)
            startMoving();
        const double cpuBefore = cpuSeconds();
        QTimer::singleShot(seconds * 1000, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        state.counters["cpu_percent"] = (cpuSeconds() - cpuBefore) / seconds * 100;
        stopMoving();
    }
    state.SetLabel(pointerMoves ? "target: < 3% of a core" : "target: <= 0.5% of a core");
}

void BM_ShellPointerResting(benchmark::State &state) { idleShell(state, false); }
void BM_ShellPointerMoving(benchmark::State &state) { idleShell(state, true); }

} // namespace

BENCHMARK(BM_IdleRestingIcon)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleBusyIcon)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EmptyTimer15PerSecond)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ShellPointerResting)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ShellPointerMoving)->Iterations(1)->Unit(benchmark::kSecond);

// Moves the X pointer on the bench's circle, 60 times a second, until it is killed.
int movePointer()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window root = DefaultRootWindow(display);
    for (int step = 1;; ++step) {
        const double a = 2 * M_PI * step / 250.0;
        XWarpPointer(display, None, root, 0, 0, 0, 0, int(500 + 150 * std::cos(a)), int(400 + 150 * std::sin(a)));
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArrayView(argv[1]) == "--move-pointer")
        return movePointer();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
