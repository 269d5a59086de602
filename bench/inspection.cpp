// Inspects the visible interface of a real calculator and a real text editor, as "inspect
// ui" does (18 elements, the front application being the one last active), through the
// desktop's accessibility bus. Reports the warm inspection, repeated in one process, and
// the first inspection of a fresh process (a child of this one: backends built, bus
// joined, application found and walked). Needs an X server with a window manager, a
// session bus with the accessibility bus, and galculator and mousepad (scripts/install-deps).
#include "core/Clock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XTestInputEvents.h"
#include "services/ComputerControlService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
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
    std::shared_ptr<X11RunningApplications> applications = std::make_shared<X11RunningApplications>(display);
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

    static std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments)
    {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return nullptr;
        auto process = std::make_unique<QProcess>();
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(path, arguments);
        return process->waitForStarted(10000) ? std::move(process) : nullptr;
    }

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
        calculator = start(u"galculator"_s, {});
        editor = start(u"mousepad"_s, {notes.fileName()});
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
        for (auto *p : {calculator.get(), editor.get()}) {
            if (!p)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(2000);
        }
    }

    // Brings the application forward; false when it did not come.
    bool front(Desktop &desktop, QProcess &process)
    {
        const qint64 pid = process.processId();
        bool inFront = false;
        waitFor(
            [&] {
                for (const RunningApplication &a : desktop.applications->runningApplications())
                    if (a.processId == pid)
                        desktop.applications->activate(a);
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
bool inFront(benchmark::State &state, bool editor)
{
    if (!applications->failure.isEmpty()) {
        state.SkipWithError(applications->failure.toStdString().c_str());
        return false;
    }
    if (!applications->front(*desktop, editor ? *applications->editor : *applications->calculator)) {
        state.SkipWithError("the application did not come to the front");
        return false;
    }
    return true;
}

void BM_WarmInspection(benchmark::State &state, bool editor)
{
    if (!inFront(state, editor))
        return;
    inspect(desktop->service); // warm: the bus joined, the application's objects known
    std::vector<double> ms;
    int found = 0;
    for (auto _ : state) {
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
BENCHMARK_CAPTURE(BM_WarmInspection, calculator, false)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WarmInspection, editor, true)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// A child of this program that builds the backends and inspects the front application once,
// printing how long that took.
int coldInspection()
{
    QElapsedTimer timer;
    timer.start();
    Desktop fresh;
    const int found = inspect(fresh.service);
    std::printf("%.3f %d\n", double(timer.nsecsElapsed()) / 1e6, found);
    return found < 0 ? 1 : 0;
}

void BM_FirstInspectionInANewProcess(benchmark::State &state, bool editor)
{
    if (!inFront(state, editor))
        return;
    std::vector<double> ms;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--cold-inspection"_s});
        if (!child.waitForFinished(10000) || child.exitCode() != 0) {
            state.SkipWithError("the child's inspection failed");
            return;
        }
        const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
        const double elapsed = answer.value(0).toDouble();
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
        state.counters["elements"] = answer.value(1).toInt();
    }
    reportSpread(state, ms, "target: <= 250 ms");
}
BENCHMARK_CAPTURE(BM_FirstInspectionInANewProcess, calculator, false)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstInspectionInANewProcess, editor, true)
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
