#include "AppModel.h"
#include "core/TextUtils.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// A line of 320,000 characters in the shapes that cost a backtracking search most: one
// run of token characters with no dots, and key words with short values between dots.
QString tokenRun()
{
    return QString(320'000, u'a');
}

QString keyWords()
{
    QString line;
    while (line.size() < 320'000)
        line += u"token: abc.Bearer x.api_key= q."_s;
    return line;
}

void redact(benchmark::State &state, QString (*makeLine)())
{
    const QString line = makeLine();
    for (auto _ : state)
        benchmark::DoNotOptimize(AppModel::redacted(line));
    state.SetBytesProcessed(state.iterations() * line.size() * 2);
}
BENCHMARK_CAPTURE(redact, tokenRun, tokenRun)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redact, keyWords, keyWords)->Unit(benchmark::kMillisecond);

// The log's cap on a 50 MB reply: only its start is looked at.
void capLongReply(benchmark::State &state)
{
    const QString reply(25'000'000, u'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(text::capped(reply, 4000));
}
BENCHMARK(capLongReply)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
