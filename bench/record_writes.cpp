// 200 requests typed in quick succession (5 ms apart) on a long-used home (600 archived
// messages, 100 task history entries, 200 log lines), while a typing task counts down
// before it types: each request is queued behind it, so each saves the prompt queue, log
// lines and an archive entry. Measured on the GUI thread: the submit call itself, and the submit with the
// rest of its turn (the running task's next steps, the hand-over of the turn's writes,
// what comes back from the writer).
#include "AppModel.h"
#include "AppServices.h"
#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace tavro;
using namespace tavro::bench;
using namespace Qt::Literals::StringLiterals;

namespace {

const char *const target = "target: at most 4 ms on the GUI thread per submit";
constexpr int kSubmits = 200;

void summarise(benchmark::State &state, const char *name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[std::string(name) + "_min_ms"] = ms.front();
    state.counters[std::string(name) + "_median_ms"] = ms[ms.size() / 2];
    state.counters[std::string(name) + "_max_ms"] = ms.back();
}

void BM_TwoHundredQuickSubmits(benchmark::State &state)
{
    QTemporaryDir home;
    useHome(home.path());
    fillStores();
    AppServices services;
    QCoro::waitFor(services.start());
    AppModel &model = services.model();

    // The task the requests queue behind: its cursor moves, then it counts down 3 s, which
    // outlasts the 200 requests. It needs no key, so no keyring has to answer.
    model.submitUserText(u"type hello world"_s, {});
    if (model.pendingConfirmation())
        model.confirmPendingTask();
    QElapsedTimer wait;
    wait.start();
    while (model.status() != AppStatus::working && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (model.status() != AppStatus::working) {
        state.SkipWithError("the typing task did not start");
        return;
    }

    std::vector<double> submits;
    std::vector<double> turns;
    std::vector<double> turnsOnCpu; // the GUI thread's own CPU time: a stretch it was not preempted in
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    int held = 0; // submits that found the task still running
    for (auto _ : state) {
        for (int i = 0; i < kSubmits; ++i) {
            held += model.status() == AppStatus::working ? 1 : 0;
            QElapsedTimer t;
            t.start();
            const double cpuStart = cpuMs();
            model.submitUserText(u"draft a note about the budget review, part %1"_s.arg(i), {});
            submits.push_back(double(t.nsecsElapsed()) / 1e6);
            // The rest of the turn: the task's next steps, the hand-over of the turn's
            // writes and what comes back from the writer.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            turns.push_back(double(t.nsecsElapsed()) / 1e6);
            turnsOnCpu.push_back(cpuMs() - cpuStart);
            // The next request comes a moment later; the writer works meanwhile.
            QThread::msleep(5);
        }
        records::WriteQueue::shared().finish();
    }
    summarise(state, "submit", submits);
    summarise(state, "turn", turns);
    summarise(state, "turn_cpu", turnsOnCpu);
    state.counters["turns_over_4ms"] = double(std::count_if(turns.begin(), turns.end(), [](double ms) { return ms > 4; }));
    state.counters["held"] = double(held);
    state.counters["queued"] = double(model.queuedPrompts().size());
    model.stopAll();
    state.SetLabel(target);
}

} // namespace

BENCHMARK(BM_TwoHundredQuickSubmits)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
