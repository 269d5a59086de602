// A very large reply (TAVRO_LARGE_REPLY_MB, 50 MB of text) arriving in the chat of the main
// window: through the model's token handler, in tokens of 50 characters, a thousand of them
// a turn of the event loop (about what one read of a fast local stream brings), until all
// of it is in and the bubble shows it whole, read as it grows (its end kept in sight).
// Figures: the longest the event loop was held (the longest gap between the ticks of a 2 ms
// timer, less the 2 ms; and the main thread's CPU time in that gap, which leaves out the
// time the system gave other programs on a busy machine), the longest single turn that
// handed tokens over, the time until all was in and until the whole reply showed, and the
// heap then.
#include "AppModel.h"
#include "AppServices.h"
#include "MainWindowBench.h"
#include "TranscriptBench.h"
#include "support/ModelProbe.h"
// The benchmark hands tokens to the model the way a stream does.
#include "views/chat/StreamFeed.h"
#include "views/chat/ChatView.h"
#include "views/chat/MessageBubble.h"
#include "windows/ChatWindowController.h"
#include "views/mainwindow/ChatPanelView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <QCoroTask>

#include <malloc.h>

#include <cstdio>

using namespace tavro;
using namespace tavro::bench;
using namespace Qt::Literals::StringLiterals;
using tavro::test::ModelProbe;
using tavro::test::TaskProbe;

namespace {

const qsizetype kMegabytes = qEnvironmentVariableIntValue("TAVRO_LARGE_REPLY_MB") > 0
                                 ? qEnvironmentVariableIntValue("TAVRO_LARGE_REPLY_MB")
                                 : 50;
constexpr int kTokenChars = 50;
constexpr int kTokensATurn = 1000;

double heapMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A token of prose, now and then ending a paragraph.
QString token(qsizetype i)
{
    QString text = u"and the tide came in over the sand, wave on wave "_s.left(kTokenChars - 1);
    text += (i % 40 == 39) ? u'\n' : u' ';
    return text;
}

void BM_FiftyMegabyteReplyInTheChat(benchmark::State &state)
{
    MainWindowChat main;
    AppModel &model = main.model;
    ChatView *chat = main.chat;
    if (!chat) {
        state.SkipWithError("the main window shows no chat");
        return;
    }
    ModelProbe::setMessages(model, conversation(20));
    serveFor(300);

    const qsizetype tokens = kMegabytes * 1024 * 1024 / kTokenChars;
    double held = 0, heldCpu = 0, longestTurn = 0, inMs = 0, shownMs = 0, heap = 0;
    for (auto _ : state) {
        TaskProbe::StreamState stream;
        QEventLoop loop;
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        watch.setInterval(2);
        QElapsedTimer clock;
        qint64 lastTick = 0;
        double lastCpu = threadCpuMs();
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            held = std::max(held, double(now - lastTick) / 1e6 - 2);
            heldCpu = std::max(heldCpu, cpu - lastCpu);
            lastTick = now;
            lastCpu = cpu;
        });
        qsizetype sent = 0;
        QTimer feed;
        feed.setInterval(0);
        QObject::connect(&feed, &QTimer::timeout, &loop, [&] {
            QElapsedTimer turn;
            turn.start();
            for (int i = 0; i < kTokensATurn && sent < tokens; ++i, ++sent)
                TaskProbe::token(model, stream, token(sent));
            longestTurn = std::max(longestTurn, double(turn.nsecsElapsed()) / 1e6);
            if (sent == tokens) {
                feed.stop();
                inMs = double(clock.nsecsElapsed()) / 1e6;
            }
        });
        // Done once all is in and the bubble shows all of it.
        QTimer done;
        done.setInterval(20);
        QObject::connect(&done, &QTimer::timeout, &loop, [&] {
            if (sent < tokens || !stream.messageID)
                return;
            MessageBubble *bubble = chat->bubble(*stream.messageID);
            const ChatMessage &reply = model.messages().last();
            if (bubble && bubble->textView()->text().size() == reply.content.size()) {
                shownMs = double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        });
        Reader reader(chat->transcript()->verticalScrollBar());
        clock.start();
        watch.start();
        feed.start();
        done.start();
        loop.exec();
        heap = heapMiB();
    }
    state.counters["longest_hold_ms"] = held;
    state.counters["longest_hold_cpu_ms"] = heldCpu;
    state.counters["longest_feeding_turn_ms"] = longestTurn;
    state.counters["all_in_after_ms"] = inMs;
    state.counters["shown_whole_after_ms"] = shownMs;
    state.counters["heap_mib"] = heap;
    std::fprintf(stderr, "%lld MB in %lld tokens: event loop held at most %.1f ms (%.1f ms of the main thread's CPU; "
                         "feeding turns at most %.1f ms), all in after %.0f ms, shown whole after %.0f ms, heap %.0f MiB\n",
                 static_cast<long long>(kMegabytes), static_cast<long long>(tokens), held, heldCpu, longestTurn, inMs,
                 shownMs, heap);
    state.SetLabel("target: the event loop never held over 50 ms (of the main thread's CPU)");
}
BENCHMARK(BM_FiftyMegabyteReplyInTheChat)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
