// A 5,000-token reply streamed into the chat view, one token per model change with the
// events served between tokens as in the running program: the view's cost per token at
// the end of the reply against its start, and the whole reply against parsing its stream.
// Tokens that come faster than frames show together, one layout and repaint a frame.
#include "AppModel.h"
#include "AppServices.h"
#include "BenchHome.h"
#include "services/HttpClient.h"
#include "services/StreamingChatParser.h"
#include "support/ModelProbe.h"
#include "views/chat/ChatView.h"
#include "views/chat/ChatViewActions.h"
#include "views/chat/MessageBubble.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoroTask>

using namespace tavro;
using namespace tavro::bench;
using namespace Qt::Literals::StringLiterals;
using tavro::test::ModelProbe;

namespace {

const char *const target = "target: per-token cost at the end <= at the start; view + parse <= 1.5x parse";
// TAVRO_STREAM_TOKENS shortens the reply for a quick look on a slow build.
const int kTokens = qEnvironmentVariableIntValue("TAVRO_STREAM_TOKENS") > 0 ? qEnvironmentVariableIntValue("TAVRO_STREAM_TOKENS") : 5000;
const int kWindow = kTokens / 10;

QString token(int i) { return (i % 40 == 39) ? u"\n"_s : u" word%1"_s.arg(i % 97); }

QByteArray streamOf(int tokens)
{
    QByteArray body;
    for (int i = 0; i < tokens; ++i) {
        const QByteArray text = token(i).toUtf8().replace("\n", "\\n");
        body += R"(data: {"choices":[{"index":0,"delta":{"content":")" + text + R"("}}]})" "\n\n";
    }
    body += "data: [DONE]\n\n";
    return body;
}

double parseSeconds(const QByteArray &body)
{
    QElapsedTimer clock;
    clock.start();
    http::LineBuffer lines;
    ChatStreamFramer framer;
    QString reply;
    lines.append(QByteArrayView(body));
    while (std::optional<QByteArray> line = lines.nextLine()) {
        const StreamToken t = framer.line(QByteArrayView(*line));
        if (t && *t)
            reply += **t;
    }
    benchmark::DoNotOptimize(reply);
    return double(clock.nsecsElapsed()) / 1e9;
}

void BM_StreamedReplyIntoTheChatView(benchmark::State &state)
{
    QTemporaryDir home;
    useHome(home.path());
    AppServices services;
    [[maybe_unused]] auto loading = services.start();
    QCoreApplication::processEvents();
    AppModel &model = services.model();
    ModelChatActions actions(model);
    ChatView view(model, actions, services.workspace());
    view.resize(700, 700);
    view.show();

    QList<ChatMessage> earlier;
    for (int i = 0; i < 20; ++i)
        earlier.append(ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                         u"An earlier message of the conversation, number %1."_s.arg(i),
                                         QDateTime::currentDateTimeUtc()));
    const QByteArray body = streamOf(kTokens);
    double first = 0, last = 0, whole = 0, parse = 0;
    for (auto _ : state) {
        ModelProbe::setMessages(model, earlier);
        ChatMessage reply = ChatMessage::make(ChatMessage::Role::assistant, {}, QDateTime::currentDateTimeUtc());
        QList<ChatMessage> messages = earlier;
        messages.append(reply);
        ModelProbe::setMessages(model, messages);
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        qint64 mark = 0;
        for (int i = 0; i < kTokens; ++i) {
            if (i == kWindow)
                first += double(clock.nsecsElapsed()) / 1e9;
            if (i == kTokens - kWindow)
                mark = clock.nsecsElapsed();
            messages.last().content += token(i);
            ModelProbe::setMessages(model, messages);
            QCoreApplication::processEvents();
        }
        // The bubble shows a burst with the next frame: the reply ends when all of it shows.
        const MessageBubble *bubble = view.bubble(reply.id);
        while (bubble && bubble->textView()->text() != messages.last().content)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 end = clock.nsecsElapsed();
        last += double(end - mark) / 1e9;
        whole += double(end) / 1e9;
        parse += parseSeconds(body);
    }
    const double n = double(state.iterations());
    state.counters["us_per_token_first_tenth"] = first / n / kWindow * 1e6;
    state.counters["us_per_token_last_tenth"] = last / n / kWindow * 1e6;
    state.counters["parse_ms"] = parse / n * 1e3;
    state.counters["view_ms"] = whole / n * 1e3;
    state.counters["view_plus_parse_over_parse"] = (whole + parse) / parse;
    state.SetLabel(target);
}
BENCHMARK(BM_StreamedReplyIntoTheChatView)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
