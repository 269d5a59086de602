// Plans a few hundred varied requests (short, long, with attached-file notes) and reports
// the time per request, beside a 40-keyword router on the same requests in the same run.
// A plan is pure text work and should take microseconds; the target is at most twice the
// router's time, for short and for long requests.
#include "core/TextUtils.h"
#include "services/AgentPlanner.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <vector>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// The arguments of one plan() call. Notes stay empty for a request without attachments, and
// BM_PlanWithAttachments picks its requests by that.
struct Request {
    QString text;
    QString notes;
    SafetyMode mode;
};

// Each of the 41 texts is planned in four safety modes, so the short list holds 164 requests; a
// text added here changes every list and the figures for a whole pass. Texts must stay at 200
// characters or fewer, or longRequests() would take them for long ones.
const QStringList shortRequests{
    u"Tell me a joke"_s,
    u"Send money to Alex"_s,
    u"Delete my file"_s,
    u"What is on my screen?"_s,
    u"Show advanced computer use status"_s,
    u"Which MCP connectors are ready?"_s,
    u"Use an agent swarm to plan my week"_s,
    u"Add a routine for news"_s,
    u"routine list"_s,
    u"What app am I in?"_s,
    u"What apps are open?"_s,
    u"Export a bug report"_s,
    u"open the diagnostics reports"_s,
    u"Check launch readiness"_s,
    u"Summarize my clipboard"_s,
    u"Copy your last answer to the clipboard"_s,
    u"Save your last answer as a note"_s,
    u"Find my notes"_s,
    u"Read note 2 please"_s,
    u"show note 12"_s,
    u"List my notes"_s,
    u"Focus app Safari"_s,
    u"Scroll down to the support section"_s,
    u"inspect browser"_s,
    u"what can you click"_s,
    u"open result 2"_s,
    u"save the result"_s,
    u"Write a message for this job offer"_s,
    u"Click #12"_s,
    u"Type this: hello there, how are you?"_s,
    u"Search the web for cheap flights to Z\u00fcrich"_s,
    u"press cmd w"_s,
    u"Draft a LinkedIn post about my launch"_s,
    u"Please search for Swiss Trains"_s,
    u"Open YouTube"_s,
    u"Open Google Chrome"_s,
    u"open safari"_s,
    u"Build a website for my bakery"_s,
    u"Open my calendar"_s,
    u"Wie sp\u00e4t ist es in \u6771\u4eac?"_s,
    u""_s,
};

// A long request: several sentences that match nothing until their end.
QString longRequest(const QString &ending, int sentences)
{
    QString text;
    // The sentence contains none of the router's keywords, so what a long request matches depends
    // on its ending alone. It is 84 characters long, which makes three of them 252.
    for (int i = 0; i < sentences; ++i)
        text += u"I have been thinking about the quarterly numbers and the plan for the team offsite. "_s;
    return text + ending;
}

// Even the smallest result holds the heading and one file, so it is never empty for the counts
// used here.
QString attachmentNotes(int files, int previewLines)
{
    QString notes = u"\n\nAttached file context:\n"_s;
    for (int f = 0; f < files; ++f) {
        if (f > 0)
            notes += u"\n\n"_s;
        notes += u"- report-%1.txt\n  Type: Text\n  Size: 12 KB\n  Text preview:\n"_s.arg(f);
        for (int l = 0; l < previewLines; ++l)
            notes += u"Line %1 of the preview: revenue rose, costs held, the team shipped on time.\n"_s.arg(l);
    }
    return notes;
}

QList<Request> requests(bool withLong, bool withNotes)
{
    QList<Request> out;
    const SafetyMode modes[] = {SafetyMode::autopilotSafe, SafetyMode::askBeforeActions, SafetyMode::draftOnly,
                                SafetyMode::chatOnly};
    // Counts pairs of text and mode, 0 to 163, and varies the sizes without randomness, so that
    // each run measures the same requests. Pair 45 gets 3 + 5 = 8 filler sentences, or 1 + 0 = 1
    // file with 5 + 5 = 10 preview lines.
    int n = 0;
    for (const QString &text : shortRequests) {
        for (SafetyMode mode : modes) {
            out.append({text, {}, mode});
            if (withLong)
                out.append({longRequest(text, 3 + n % 20), {}, mode});
            if (withNotes)
                out.append({text, attachmentNotes(1 + n % 3, 5 + n % 40), mode});
            ++n;
        }
    }
    return out;
}

void planAll(benchmark::State &state, const QList<Request> &list)
{
    // Made once before the timed loop, as the list is, so that only planning and the release of
    // each task are measured.
    const AgentPlanner planner;
    for (auto _ : state) {
        for (const Request &r : list) {
            AgentTask task = planner.plan(r.text, r.notes, r.mode);
            benchmark::DoNotOptimize(task);
        }
    }
    state.SetItemsProcessed(state.iterations() * list.size());
    state.counters["requests"] = double(list.size());
    // The rate counter gives requests per second over all iterations, and kInvert turns it into
    // seconds per request: 164 requests in a pass of 328 µs come to 2 µs each.
    state.counters["per_request"] =
        benchmark::Counter(double(list.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The reference: a router that lower-cases the request as the planner does and takes the
// first of 40 keywords it contains, by plain substring search.
constexpr QStringView routerKeywords[] = {
    u"send",      u"delete",    u"buy",      u"publish",   u"screen",   u"computer",  u"mcp",     u"agent",
    u"routine",   u"what app",  u"apps",     u"diagnostic", u"readiness", u"clipboard", u"copy",   u"save",
    u"notes",     u"note ",     u"focus",    u"switch to", u"scroll",   u"inspect",   u"result",  u"link",
    u"message",   u"click",     u"type",     u"write",     u"search",   u"press",     u"linkedin", u"youtube",
    u"chrome",    u"google",    u"browser",  u"website",   u"open",     u"show",      u"list",    u"find",
};
// The time limit for the planner is relative to this router, so a changed number of keywords would
// move the target.
static_assert(std::size(routerKeywords) == 40);

// Returns the index of the first keyword in list order, not in text order: "Copy your last answer
// to the clipboard" gives 13 for "clipboard", although "copy" (14) stands earlier in the text.
// "Tell me a joke" costs all 40 searches and gives -1.
int route(const QString &text)
{
    // The parameter does not hide the namespace here, since a name before :: is looked up among
    // namespaces and types only.
    const QString lowered = text::lowered(text);
    for (int i = 0; i < int(std::size(routerKeywords)); ++i)
        if (QStringView(lowered).contains(routerKeywords[i]))
            return i;
    return -1;
}

// Reads neither notes nor mode, so each text is routed once per mode; that keeps the number of
// requests equal to the planner's.
void routeAll(benchmark::State &state, const QList<Request> &list)
{
    for (auto _ : state) {
        for (const Request &r : list) {
            int routed = route(r.text);
            benchmark::DoNotOptimize(routed);
        }
    }
    state.SetItemsProcessed(state.iterations() * list.size());
    state.counters["requests"] = double(list.size());
    state.counters["per_request"] =
        benchmark::Counter(double(list.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

QList<Request> longRequests()
{
    QList<Request> list;
    // requests() also returns the short texts; the length separates them, as the shortest long
    // request has at least 252 characters.
    for (const Request &r : requests(true, false))
        if (r.text.size() > 200)
            list.append(r);
    return list;
}

void BM_PlanShort(benchmark::State &state) { planAll(state, requests(false, false)); }
void BM_RouteShort(benchmark::State &state) { routeAll(state, requests(false, false)); }
void BM_PlanLong(benchmark::State &state) { planAll(state, longRequests()); }
void BM_RouteLong(benchmark::State &state) { routeAll(state, longRequests()); }
// Drops the 164 requests without notes that requests() adds beside those with them. There is no
// router counterpart, since the router would see only the short texts.
void BM_PlanWithAttachments(benchmark::State &state)
{
    QList<Request> list;
    for (const Request &r : requests(false, true))
        if (!r.notes.isEmpty())
            list.append(r);
    planAll(state, list);
}
// All three forms of each text and mode together, 492 requests.
void BM_PlanMixed(benchmark::State &state) { planAll(state, requests(true, true)); }

// With --benchmark_repetitions, the fastest run beside the median: the planner and the
// router are compared by both.
double fastest(const std::vector<double> &runs) { return *std::min_element(runs.begin(), runs.end()); }

} // namespace

// The time columns are for one pass over the whole list; per_request holds the figure to compare
// with the router's.
BENCHMARK(BM_PlanShort)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_RouteShort)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PlanLong)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_RouteLong)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PlanWithAttachments)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PlanMixed)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

BENCHMARK_MAIN();
