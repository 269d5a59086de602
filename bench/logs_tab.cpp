// The Logs tab with a full log (200 lines, the newest 160 shown) in the main window as the
// program builds it (on the Chat tab first, at its own size, the sidebar and the inspector
// beside the tab): a new log line while the tab is shown, and switching to the tab from
// another (its lines the same as last time, or all new), each until the window has laid
// out and painted. Beside each, in the same run and alternating with it, the toolkit's own list
// (a QListWidget of the same 160 wrapped lines, sized like the tab) doing the same: the
// cost of showing these lines at all. Figures: wall and main-thread CPU milliseconds,
// min/median/max.
#include "AppModel.h"
#include "AppServices.h"
#include "BenchHome.h"
#include "WindowCost.h"
#include "views/components/Formatters.h"
#include "views/mainwindow/ChatPanelView.h"
#include "windows/ChatWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>

#include <QCoroTask>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace tavro;
using namespace tavro::bench;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kShown = 160;
const int kRounds = qEnvironmentVariableIntValue("TAVRO_LOGS_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TAVRO_LOGS_ROUNDS") : 40;

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

void put(benchmark::State &state, const std::string &name, const std::vector<double> &values)
{
    const Spread s = spread(values);
    state.counters[name + "_min"] = s.min;
    state.counters[name + "_median"] = s.median;
    state.counters[name + "_max"] = s.max;
}

// Wall and main-thread CPU time of the tab and of the reference, min/median/max each, in ms.
void report(benchmark::State &state, const std::vector<Cost> &view, const std::vector<Cost> &reference,
            const char *target)
{
    std::vector<double> wall, cpu, refWall, refCpu;
    for (const Cost &c : view) {
        wall.push_back(c.wallMs);
        cpu.push_back(c.cpuMs);
    }
    for (const Cost &c : reference) {
        refWall.push_back(c.wallMs);
        refCpu.push_back(c.cpuMs);
    }
    put(state, "tab_ms", wall);
    put(state, "tab_cpu_ms", cpu);
    put(state, "list_widget_ms", refWall);
    put(state, "list_widget_cpu_ms", refCpu);
    const double refMedian = spread(refCpu).median;
    state.counters["tab_over_list_widget_cpu"] = refMedian > 0 ? spread(cpu).median / refMedian : 0;
    state.SetLabel(target);
}

// A long-used home with a full log, the model loaded, the main window shown on its Tasks tab.
struct LoadedWindow {
    LoadedWindow()
    {
        useHome(home.path());
        fillStores();
        services = std::make_unique<AppServices>();
        QCoro::waitFor(services->start());
        window = std::make_unique<ChatWindowController>(services->model(), services->workspace());
        window->panel()->show();
        settle();
        panel = window->view();
        panel->setSelectedTab(PanelTab::tasks);
        settle();
    }

    AppModel &model() { return services->model(); }

    QTemporaryDir home;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<ChatWindowController> window;
    ChatPanelView *panel = nullptr;
};

// A reference line: the time as the tab shows it (the zone looked up once, as the tab does).
QString lineText(const LocalLogEntry &entry)
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return format::timeWithSeconds(entry.createdAt, QLocale(), zone) + u"    "_s + entry.message;
}

void fill(QListWidget &list, const QList<LocalLogEntry> &logs)
{
    list.setWordWrap(true);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (qsizetype i = 0; i < std::min<qsizetype>(kShown, logs.size()); ++i)
        list.addItem(lineText(logs[i]));
}

// The reference of a switch: a window as large as the tab's screen, shown, into which a
// QListWidget of the shown lines is put, as the tab's screen is put into the main window.
struct ReferenceWindow {
    explicit ReferenceWindow(QSize size)
    {
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        host.resize(size);
        host.show();
        settle();
    }

    void show(const QList<LocalLogEntry> &logs)
    {
        delete list;
        list = new QListWidget(&host);
        fill(*list, logs);
        host.layout()->addWidget(list);
        list->show();
    }

    QWidget host;
    QListWidget *list = nullptr;
};

// One new line, on its own so that a profiler can count it alone.
[[gnu::noinline]] Cost newLine(LoadedWindow &window, const QString &message)
{
    return measure([&] { window.model().appendLog(message); });
}

void BM_NewLogLineWithTheLogsTabShown(benchmark::State &state)
{
    LoadedWindow window;
    window.panel->setSelectedTab(PanelTab::logs);
    settle();
    ReferenceWindow reference(window.panel->screen()->size());
    reference.show(window.model().logs());
    settle();
    std::vector<Cost> tab, list;
    int n = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round, ++n) {
            const QString message = sentence(n, 120);
            tab.push_back(newLine(window, message));
            // TAVRO_LOGS_ONLY=tab leaves the reference out, for a profiler.
            if (qgetenv("TAVRO_LOGS_ONLY") == "tab")
                continue;
            list.push_back(measure([&] {
                reference.list->insertItem(0, lineText(LocalLogEntry::make(message, QDateTime::currentDateTime())));
                delete reference.list->takeItem(kShown);
            }));
        }
    }
    report(state, tab, list, "target: tab_cpu_ms_median <= 2");
}
BENCHMARK(BM_NewLogLineWithTheLogsTabShown)->Unit(benchmark::kMillisecond)->Iterations(1);

// Switching to the tab again and again, its lines unchanged between switches (`fresh`
// false), or with 200 lines never shown before come in while another tab was shown.
void switchingToTheLogsTab(benchmark::State &state, bool fresh)
{
    LoadedWindow window;
    window.panel->setSelectedTab(PanelTab::logs);
    settle();
    ReferenceWindow reference(window.panel->screen()->size());
    std::vector<Cost> tab, list;
    int n = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds / 2; ++round) {
            window.panel->setSelectedTab(PanelTab::tasks);
            settle();
            if (fresh) {
                for (int i = 0; i < 200; ++i, ++n)
                    window.model().appendLog(u"Round %1: "_s.arg(round) + sentence(n, 120));
                settle();
            }
            tab.push_back(measure([&] { window.panel->setSelectedTab(PanelTab::logs); }));
            list.push_back(measure([&] { reference.show(window.model().logs()); }));
        }
    }
    report(state, tab, list, "target: tab_ms_median <= 30");
}

void BM_SwitchingToTheLogsTab(benchmark::State &state) { switchingToTheLogsTab(state, false); }
BENCHMARK(BM_SwitchingToTheLogsTab)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SwitchingToTheLogsTabWithUnseenLines(benchmark::State &state) { switchingToTheLogsTab(state, true); }
BENCHMARK(BM_SwitchingToTheLogsTabWithUnseenLines)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
