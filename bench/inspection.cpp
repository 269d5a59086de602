// Inspects the visible interface of a real calculator and a real text editor, as "inspect
// ui" does (18 elements, the front application being the one last active), through the
// desktop's accessibility bus; each is brought forward as "focus galculator" and "focus
// mousepad" do, by the names of their desktop entries. Reports the warm inspection,
// repeated in one process, and the first inspection of a fresh process: a child of this
// one, timed from just before it is started (exec, Qt's application object, the backends
// built as the composition root builds them, the bus joined, the application found and
// walked) to the end of its inspection, with the inspection call alone beside it. Needs an
// X server with a window manager, a session bus with the accessibility bus, and galculator
// and mousepad (scripts/install-deps).
#include "core/Clock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XTestInputEvents.h"
#include "services/ComputerControlService.h"

#include "DesktopPrograms.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int inspectionLimit = 18;

template <typename T>
T run(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// The backends and the service, as the composition root builds them.
struct Desktop {
    SystemClock clock;
    std::shared_ptr<X11Display> display = X11Display::open();
    std::shared_ptr<X11RunningApplications> applications = std::make_shared<X11RunningApplications>(
        display, X11RunningApplications::namesFromDesktopEntries(DesktopEntries::load()));
    AtspiAccessibility accessibility;
    X11WindowList windows{display, applications};
    XTestInputEvents input{display};
    ComputerControlService service{accessibility, *applications, windows, input, clock};
};

// One inspection as the program runs it; the number of elements found, or -1 on failure.
int inspect(ComputerControlService &service)
{
    const auto found = run(service.inspectVisibleElements(inspectionLimit));
    return found ? int(found->size()) : -1;
}

void waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The two applications, started once with accessibility on, each made the front one on request.
struct Applications {
    QTemporaryDir folder;
    std::unique_ptr<QProcess> calculator;
    std::unique_ptr<QProcess> editor;
    QString failure;

    Applications(Desktop &desktop)
    {
        if (!desktop.display) {
            failure = u"needs an X server"_s;
            return;
        }
        if (!run(desktop.accessibility.isProcessTrusted(true))) {
            failure = u"needs the accessibility bus"_s;
            return;
        }
        QFile notes(folder.filePath(u"notes.txt"_s));
        if (notes.open(QIODevice::WriteOnly))
            notes.write("Shopping list\nMilk\nBread\n");
        notes.close();
        calculator = bench::startProgram(u"galculator"_s, {});
        editor = bench::startProgram(u"mousepad"_s, {notes.fileName()});
        if (!calculator || !editor) {
            failure = u"needs galculator and mousepad (scripts/install-deps)"_s;
            return;
        }
        // Both up and shown before either is brought forward: a window that maps later takes the focus.
        for (QProcess *p : {calculator.get(), editor.get()}) {
            const qint64 pid = p->processId();
            bool shown = false;
            waitFor(
                [&] {
                    const auto apps = desktop.applications->runningApplications();
                    shown = std::any_of(apps.begin(), apps.end(), [&](const auto &a) { return a.processId == pid; })
                            && run(desktop.accessibility.applicationElement(pid)) != nullptr;
                    return shown;
                },
                20000);
            if (!shown)
                failure = u"an application did not start"_s;
        }
        waitFor([] { return false; }, 1000);
    }

    ~Applications()
    {
        bench::endProgram(calculator.get());
        bench::endProgram(editor.get());
    }

    // The application a user names as typed: its desktop entry's name, in any case.
    QProcess *named(const QString &typed) const
    {
        return typed == u"galculator"_s ? calculator.get() : typed == u"mousepad"_s ? editor.get() : nullptr;
    }

    // Brings the application forward as "focus <name>" does; false when it did not come.
    bool front(Desktop &desktop, const QString &typed)
    {
        QProcess *process = named(typed);
        if (!process)
            return false;
        const qint64 pid = process->processId();
        bool inFront = false;
        waitFor(
            [&] {
                if (!desktop.service.focusApplication(typed))
                    return false;
                const auto focused = desktop.applications->focusedApplication();
                const auto target = desktop.applications->frontmostApplication();
                return inFront = focused && focused->processId == pid && target && target->processId == pid;
            },
            20000);
        return inFront;
    }
};

Desktop *desktop = nullptr;
Applications *applications = nullptr;

void reportSpread(benchmark::State &state, std::vector<double> ms, const char *target)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["min_ms"] = ms.front();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.SetLabel(target);
}

// The application in front, ready to be inspected; false (the run skipped) otherwise.
bool inFront(benchmark::State &state, const char *typed)
{
    if (!applications->failure.isEmpty()) {
        state.SkipWithError(applications->failure.toStdString().c_str());
        return false;
    }
    if (!applications->front(*desktop, QString::fromUtf8(typed))) {
        state.SkipWithError("the application did not come to the front");
        return false;
    }
    return true;
}

// Back to back, and with the pause a person leaves between two requests: an application
// and this process idle for a moment answer more slowly than ones kept busy.
void BM_WarmInspection(benchmark::State &state, const char *typed, int pauseMs)
{
    if (!inFront(state, typed))
        return;
    inspect(desktop->service); // warm: the bus joined, the application's objects known
    std::vector<double> ms;
    int found = 0;
    for (auto _ : state) {
        if (pauseMs > 0)
            waitFor([] { return false; }, pauseMs);
        QElapsedTimer timer;
        timer.start();
        found = inspect(desktop->service);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
        if (found < 0) {
            state.SkipWithError("the inspection failed");
            return;
        }
    }
    state.counters["elements"] = found;
    reportSpread(state, ms, "target: median <= 100 ms");
}
BENCHMARK_CAPTURE(BM_WarmInspection, galculator, "galculator", 0)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WarmInspection, mousepad, "mousepad", 0)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WarmInspection, galculator_after_a_pause, "galculator", 500)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WarmInspection, mousepad_after_a_pause, "mousepad", 500)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The steady clock is the system's monotonic one, the same in every process.
qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A child of this program that builds the backends and inspects the front application once,
// printing when it ended, how long the inspection call took and how many elements it found.
int coldInspection()
{
    Desktop fresh;
    QElapsedTimer timer;
    timer.start();
    const int found = inspect(fresh.service);
    const double inspection = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%lld %.3f %d\n", static_cast<long long>(steadyNanoseconds()), inspection, found);
    return found < 0 ? 1 : 0;
}

void BM_FirstInspectionInANewProcess(benchmark::State &state, const char *typed)
{
    if (!inFront(state, typed))
        return;
    std::vector<double> fromStart;
    std::vector<double> inspection;
    for (auto _ : state) {
        QProcess child;
        const qint64 started = steadyNanoseconds();
        child.start(QCoreApplication::applicationFilePath(), {u"--cold-inspection"_s});
        if (!child.waitForFinished(10000) || child.exitCode() != 0) {
            state.SkipWithError("the child's inspection failed");
            return;
        }
        const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
        const double elapsed = double(answer.value(0).toLongLong() - started) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        fromStart.push_back(elapsed);
        inspection.push_back(answer.value(1).toDouble());
        state.counters["elements"] = answer.value(2).toInt();
    }
    reportSpread(state, fromStart, "from the child's start; target: <= 250 ms");
    std::sort(inspection.begin(), inspection.end());
    if (!inspection.empty()) {
        state.counters["call_min_ms"] = inspection.front();
        state.counters["call_median_ms"] = inspection[inspection.size() / 2];
    }
}
BENCHMARK_CAPTURE(BM_FirstInspectionInANewProcess, galculator, "galculator")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstInspectionInANewProcess, mousepad, "mousepad")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc > 1 && QByteArrayView(argv[1]) == "--cold-inspection")
        return coldInspection();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Desktop shared;
    desktop = &shared;
    Applications started(shared);
    applications = &started;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
