// Frames and parses a long recorded streamed reply, as the chat client does with the
// lines of the body, and reports the cost per event. Framing must stay linear in the
// size of the body: the per-event cost must not grow with the number of events.
#include "services/HttpClient.h"
#include "services/StreamingChatParser.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Every token of every answer pays this on the main thread.
const char *const perEventTarget = "target: per_event <= 1us at every size";

// A recorded-looking stream: a role chunk, content deltas with the usual noise (ids,
// comments, CR LF line ends), a finish chunk, a usage chunk and [DONE].
QByteArray recordedStream(int events)
{
    QByteArray body = R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"role":"assistant"}}]})"
                      "\r\n\r\n";
    for (int i = 0; i < events; ++i) {
        if (i % 50 == 0)
            body += ": keep-alive\r\n\r\n";
        body += R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1700000000,"model":"local-model",)"
                R"("choices":[{"index":0,"delta":{"content":" word)" + QByteArray::number(i) + R"( \u00e9"},"finish_reason":null}]})"
                "\r\n\r\n";
    }
    body += R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})" "\r\n\r\n";
    body += R"(data: {"choices":[],"usage":{"prompt_tokens":12,"completion_tokens":3000}})" "\r\n\r\n";
    body += "data: [DONE]\r\n\r\n";
    return body;
}

// Feeds the body to the HTTP layer's line buffer in network-sized reads, then frames
// and parses the lines as the chat client does.
qsizetype frameAndParse(const QByteArray &body)
{
    constexpr qsizetype readSize = 1400;
    http::LineBuffer lines;
    ChatStreamFramer framer;
    qsizetype characters = 0;
    const auto take = [&characters](const StreamToken &token) {
        if (token && *token)
            characters += (*token)->size();
    };
    for (qsizetype offset = 0; offset < body.size(); offset += readSize) {
        lines.append(QByteArrayView(body).sliced(offset, std::min(readSize, body.size() - offset)));
        while (std::optional<QByteArray> line = lines.nextLine())
            take(framer.line(QByteArrayView(*line)));
    }
    if (lines.size() > 0)
        take(framer.line(QByteArrayView(lines.takeRest())));
    take(framer.finish());
    return characters;
}

void BM_FrameAndParseStream(benchmark::State &state)
{
    const int events = int(state.range(0));
    const QByteArray body = recordedStream(events);
    for (auto _ : state)
        benchmark::DoNotOptimize(frameAndParse(body));
    state.SetItemsProcessed(state.iterations() * events);
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["per_event"] = benchmark::Counter(double(events) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(perEventTarget);
}
BENCHMARK(BM_FrameAndParseStream)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A body that never sends a blank line: everything is one event, flushed at the end.
void BM_OneEventWithoutBlankLines(benchmark::State &state)
{
    const int events = int(state.range(0));
    QByteArray body = recordedStream(events);
    body.replace("\r\n\r\n", "\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(frameAndParse(body));
    state.SetItemsProcessed(state.iterations() * events);
    state.counters["per_event"] = benchmark::Counter(double(events) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(perEventTarget);
}
BENCHMARK(BM_OneEventWithoutBlankLines)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
