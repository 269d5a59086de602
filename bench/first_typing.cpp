// The first typed request on a desktop whose accessibility bus is off, as where no screen
// reader has run: "type hello world", asked of the program's own services and model (as the
// composition root builds them, on the system clock) and confirmed at once, timed from the
// request to the text showing in a real text editor (mousepad, GTK 3, read through the
// accessibility bus). Every round turns the bus off first, through the bus itself. Beside it
// the same request with the bus already on, and the first request into a Qt 5 terminal
// (qterminal, started while the bus was off; its toolkit does not join a bus turned on after
// it started, so the program waits its full time for it), timed to the request's end;
// on_bus_before tells in how many rounds the application was on the bus as the request began. Each includes the program's own countdown (3 s) and its cursor's
// moves. Runs on a desktop of its own: Xvfb with jwm, a session bus on which the
// accessibility bus and the settings store start on demand, and a fresh home. Needs
// mousepad and qterminal (scripts/install-deps).
#include "AppModel.h"
#include "AppServices.h"
#include "BenchHome.h"
#include "DesktopPrograms.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "support/AccessibilitySwitch.h"
#include "support/AccessibleText.h"
#include "support/BareXServer.h"
#include "support/PrivateBus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <functional>
#include <memory>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto ownDesktopVariable = "TAVRO_FIRST_TYPING_DESKTOP";
const QString typed = u"hello world"_s;

// Serves events until `done` holds, looking every few milliseconds; false when `ms` passed first.
bool serveUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QTimer look;
    look.start(5);
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The program, and beside it the desktop's windows and accessibility bus as a checker reads them.
struct Desk {
    AppServices services;
    std::shared_ptr<X11Display> display = X11Display::open();
    std::shared_ptr<X11RunningApplications> applications = std::make_shared<X11RunningApplications>(display);
    AtspiAccessibility accessibility{display};
    QTemporaryDir folder;
    std::unique_ptr<QProcess> editor;
    std::unique_ptr<QProcess> terminal;
    QString failure;

    Desk()
    {
        QCoro::waitFor(services.start());
        if (!display || !test::AccessibilitySwitch::set(false)) {
            failure = u"no desktop of its own"_s;
            return;
        }
        if (QFile notes(folder.filePath(u"notes.txt"_s)); notes.open(QIODevice::WriteOnly))
            notes.close();
        editor = bench::startProgram(u"mousepad"_s, {folder.filePath(u"notes.txt"_s)});
        terminal = bench::startProgram(u"qterminal"_s, {u"--workdir"_s, folder.path()});
        if (!editor || !terminal) {
            failure = u"needs mousepad and qterminal (scripts/install-deps)"_s;
            return;
        }
        // Both shown before either is brought forward: a window that maps later takes the focus.
        for (QProcess *p : {editor.get(), terminal.get()}) {
            if (!serveUntil([&] { return application(p).has_value(); }, 20000))
                failure = u"an application did not start"_s;
        }
    }

    ~Desk()
    {
        bench::endProgram(editor.get());
        bench::endProgram(terminal.get());
    }

    std::optional<RunningApplication> application(QProcess *process)
    {
        for (const RunningApplication &a : applications->runningApplications())
            if (a.processId == process->processId())
                return a;
        return std::nullopt;
    }

    // The application in front with the keyboard, as the user has it when they ask.
    bool front(QProcess *process)
    {
        const auto app = application(process);
        return app && serveUntil(
                          [&] {
                              applications->activate(*app);
                              const auto focused = applications->focusedApplication();
                              const auto target = applications->frontmostApplication();
                              return focused && focused->processId == app->processId && target
                                     && target->processId == app->processId;
                          },
                          10000);
    }

    // How often the typed text shows in the editor.
    int typedInEditor()
    {
        return int(test::firstTextFieldValue(accessibility, editor->processId()).count(typed));
    }

    // The state of the request's task, as the task history has it.
    std::optional<TaskHistoryEntry::State> requestState()
    {
        const QList<TaskHistoryEntry> &history = services.model().taskHistory();
        if (history.isEmpty())
            return std::nullopt;
        return history.first().state;
    }

    // Asks, confirms at once, and serves until `arrived`; the time it took, none on failure.
    std::optional<double> request(const std::function<bool()> &arrived)
    {
        using State = TaskHistoryEntry::State;
        AppModel &model = services.model();
        QElapsedTimer timer;
        timer.start();
        model.submitUserText(u"type "_s + typed, {});
        if (!serveUntil([&] { return model.pendingConfirmation().has_value(); }, 5000))
            return std::nullopt;
        model.confirmPendingTask();
        const bool ok = serveUntil([&] { return arrived() || requestState() == State::failed; }, 20000);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The task's end, before the next round asks.
        serveUntil([&] { return requestState() != State::running; }, 5000);
        if (!ok || requestState() != State::completed)
            return std::nullopt;
        return ms;
    }
};

Desk *desk = nullptr;

Desk &theDesk()
{
    // One for the run: the applications outlive every benchmark, and end before the program.
    if (!desk) {
        desk = new Desk;
        qAddPostRoutine([] { delete std::exchange(desk, nullptr); });
    }
    return *desk;
}

// One round per iteration into the process's application, the bus off first when `busOff`.
void typeInto(benchmark::State &state, bool editor, bool busOff)
{
    Desk &d = theDesk();
    if (!d.failure.isEmpty()) {
        state.SkipWithError(d.failure.toStdString().c_str());
        return;
    }
    QProcess *process = editor ? d.editor.get() : d.terminal.get();
    // Rounds whose application was on the bus as the request began (the editor always is).
    int onBus = 0;
    for (auto _ : state) {
        if (!test::AccessibilitySwitch::set(!busOff) || test::AccessibilitySwitch::isOn() != std::optional(!busOff)) {
            state.SkipWithError("the accessibility bus could not be switched");
            return;
        }
        if (!d.front(process)) {
            state.SkipWithError("the application did not come to the front");
            return;
        }
        const int before = editor ? d.typedInEditor() : 0;
        onBus += QCoro::waitFor(d.accessibility.applicationElement(process->processId())) != nullptr;
        const auto ms = d.request([&] {
            return editor ? d.typedInEditor() > before : d.requestState() == TaskHistoryEntry::State::completed;
        });
        if (!ms) {
            state.SkipWithError("the request did not type");
            return;
        }
        state.SetIterationTime(*ms / 1000);
    }
    state.counters["on_bus_before"] = benchmark::Counter(onBus, benchmark::Counter::kAvgIterations);
}

void BM_FirstRequestBusOffIntoTheEditor(benchmark::State &state)
{
    typeInto(state, true, true);
}

void BM_RequestBusOnIntoTheEditor(benchmark::State &state)
{
    typeInto(state, true, false);
}

void BM_FirstRequestBusOffIntoTheQtTerminal(benchmark::State &state)
{
    typeInto(state, false, true);
}

// Starts the run again on a desktop of its own, and gives its exit code.
int onOwnDesktop(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::BareXServer server;
    QTemporaryDir home;
    if (!server.ready() || !home.isValid()) {
        std::fprintf(stderr, "first_typing: could not start Xvfb\n");
        return 1;
    }
    QProcessEnvironment environment = bench::environmentInHome(QDir(home.path()));
    environment.insert(u"DISPLAY"_s, QString::fromLatin1(server.display()));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(QString::fromLatin1(ownDesktopVariable), u"1"_s);
    environment.remove(u"AT_SPI_BUS_ADDRESS"_s);
    environment.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);

    QProcess manager;
    manager.setProcessEnvironment(environment);
    manager.setStandardOutputFile(QProcess::nullDevice());
    manager.setStandardErrorFile(QProcess::nullDevice());
    manager.start(u"jwm"_s, {});
    QElapsedTimer waited;
    waited.start();
    while (!server.hasWindowManager() && waited.elapsed() < 10000)
        manager.waitForFinished(20);
    if (!server.hasWindowManager()) {
        std::fprintf(stderr, "first_typing: could not start jwm\n");
        return 1;
    }
    const test::PrivateBus bus(home.path(), {u"org.a11y.Bus"_s, u"ca.desrt.dconf"_s}, environment);
    if (bus.address().isEmpty()) {
        std::fprintf(stderr, "first_typing: could not start a session bus\n");
        return 1;
    }
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());

    QProcess bench;
    bench.setProcessEnvironment(environment);
    bench.setProcessChannelMode(QProcess::ForwardedChannels);
    bench.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    bench.waitForFinished(-1);
    manager.terminate();
    manager.waitForFinished(5000);
    return bench.exitStatus() == QProcess::NormalExit ? bench.exitCode() : 1;
}

} // namespace

BENCHMARK(BM_FirstRequestBusOffIntoTheEditor)->Iterations(1)->Repetitions(5)->UseManualTime()
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestBusOnIntoTheEditor)->Iterations(1)->Repetitions(5)->UseManualTime()
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRequestBusOffIntoTheQtTerminal)->Iterations(1)->Repetitions(3)->UseManualTime()
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(ownDesktopVariable))
        return onOwnDesktop(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
