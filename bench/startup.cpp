#include "FullStores.h"

#include "AppModel.h"
#include "AppServices.h"
#include "platform/linux/SettingsDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoroTask>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Points the user's folders, and the settings file, at a home of the benchmark's own.
void useHome(const QString &home)
{
    for (const char *folder : {".config", ".local/share", ".cache", "Documents"})
        QDir(home).mkpath(QString::fromLatin1(folder));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + u"/.config"_s).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + u"/.local/share"_s).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + u"/.cache"_s).toLocal8Bit());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home + u"/.config"_s);
}

// The stores as a long-used home has them: a full archive, history and log.
void fillStores()
{
    SettingsDefaults defaults;
    bench::fillStores(defaults, LogStore::applicationFolder());
}

void startUp(benchmark::State &state)
{
    qsizetype archived = 0;
    for (auto _ : state) {
        AppServices services;
        QCoro::waitFor(services.start());
        archived = services.model().sessionArchive().size() + services.model().taskHistory().size() +
                   services.model().logs().size();
        benchmark::DoNotOptimize(archived);
    }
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
    fillStores();
    startUp(state);
}

} // namespace

BENCHMARK(BM_StartUpEmptyHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpFullStores)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"TavroAgent"_s);
    QApplication::setOrganizationName(u"Tavro"_s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
