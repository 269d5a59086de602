/*
 * Times building AppServices and running its start() to completion, against an empty home and
 * against filled stores, each in a temporary directory chosen before the shared timing loop runs.
 */
#include "AppModel.h"
#include "AppServices.h"
#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <QCoroTask>

using namespace tavro;
using namespace tavro::bench;
using namespace Qt::Literals::StringLiterals;

namespace {

void startUp(benchmark::State &state)
{
    qsizetype archived = 0;
    for (auto _ : state) {
        // Built afresh in each pass and destroyed at its end, so teardown is timed too.
        AppServices services;
        QCoro::waitFor(services.start());
        archived = services.model().sessionArchive().size() + services.model().taskHistory().size() +
                   services.model().logs().size();
        benchmark::DoNotOptimize(archived);
    }
    // The last pass's sum, not a total over the passes.
    state.counters["records"] = double(archived);
}

// A first launch: nothing is stored.
void BM_StartUpEmptyHome(benchmark::State &state)
{
    QTemporaryDir home;
    useHome(home.path());
    startUp(state);
}

// 600 archived messages, 100 history entries and 200 log lines.
void BM_StartUpFullStores(benchmark::State &state)
{
    QTemporaryDir home;
    useHome(home.path());
    // Filled once, before the timed loop, so writing the stores isn't measured.
    fillStores();
    startUp(state);
}

} // namespace

BENCHMARK(BM_StartUpEmptyHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpFullStores)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
