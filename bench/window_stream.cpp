// A 5,000-token reply at 4 ms a token, through the model's token handler into the chat
// view, beside a QTextEdit that shows the tokens as they accumulate once per 16 ms frame
// (appending what came since the last frame), alternating in the same run: main-thread
// CPU, the frames handed to the window system, the longest stall (how much later than
// its 4 ms a token was served), who painted, and the view's cost per token after 20
// and after 300 earlier messages.
#include "AppModel.h"
#include "AppServices.h"
#include "MainWindowBench.h"
#include "TranscriptBench.h"
#include "support/ModelProbe.h"
// The benchmark hands tokens to the model the way a stream does.
#include "views/chat/StreamFeed.h"
#include "views/chat/ChatView.h"
#include "views/chat/ChatViewActions.h"
#include "views/chat/MessageBubble.h"
#include "views/components/ElidingLabel.h"
#include "views/components/TavroMiniIcon.h"
#include "views/mainwindow/ChatPanelView.h"
#include "windows/ChatWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <optional>


using namespace tavro;
using namespace tavro::bench;
using namespace Qt::Literals::StringLiterals;
using tavro::test::ModelProbe;
using tavro::test::TaskProbe;

namespace {

const char *const target = "target: cpu <= 1.2x the QTextEdit; <= 60 frames/s; stall <= 16 ms; "
                           "per token at 300 messages <= 1.2x at 20; no paint outside the bubble, its label "
                           "and icon untouched";
// TAVRO_STREAM_TOKENS shortens the reply for a quick look; TAVRO_STREAM_ROUNDS repeats.
const int kTokens = qEnvironmentVariableIntValue("TAVRO_STREAM_TOKENS") > 0
                        ? qEnvironmentVariableIntValue("TAVRO_STREAM_TOKENS")
                        : 5000;
const int kRounds = std::max(1, qEnvironmentVariableIntValue("TAVRO_STREAM_ROUNDS"));
// TAVRO_STREAM_ONLY=view or textedit runs one side alone, for a profiler.
const QByteArray kOnly = qgetenv("TAVRO_STREAM_ONLY");
constexpr int kTokenMs = 4;
constexpr QSize kWindow{700, 700};

QString token(int i) { return (i % 40 == 39) ? u"\n"_s : u" word%1"_s.arg(i % 97); }

struct Run {
    double cpuMs = 0;
    double fps = 0;
    int mostFramesInASecond = 0;
    double stallMs = 0;
    int watchedPaints = 0;
    int frames = 0;
    int labelPaints = 0;
    int iconPaints = 0;
    int otherPaints = 0;
    int beneathPaints = 0;
};

// One figure of every run, in their order.
template <typename Figure>
std::vector<double> values(const std::vector<Run> &runs, Figure Run::*figure)
{
    std::vector<double> out;
    for (const Run &r : runs)
        out.push_back(double(r.*figure));
    return out;
}

// What every paced benchmark reports of its view beside the QTextEdit of the same rounds.
void spreadBesideReference(benchmark::State &state, const std::vector<Run> &view, const std::vector<Run> &reference)
{
    std::vector<double> overReference;
    for (size_t i = 0; i < std::min(view.size(), reference.size()); ++i)
        overReference.push_back(reference[i].cpuMs > 0 ? view[i].cpuMs / reference[i].cpuMs : 0);
    spread(state, "view_cpu_ms", values(view, &Run::cpuMs));
    spread(state, "textedit_cpu_ms", values(reference, &Run::cpuMs));
    spread(state, "cpu_over_textedit", overReference);
    spread(state, "view_fps", values(view, &Run::fps));
    spread(state, "view_most_frames_in_1s", values(view, &Run::mostFramesInASecond));
    spread(state, "textedit_fps", values(reference, &Run::fps));
    spread(state, "textedit_stall_ms", values(reference, &Run::stallMs));
}

// Delivers `count` tokens, one every 4 ms, then serves the last frame.
Run paced(FrameCounter &counter, int count, const std::function<void(int)> &deliver)
{
    counter.reset();
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTokenMs);
    QElapsedTimer wall;
    qint64 last = 0, longestGap = 0;
    int i = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = wall.nsecsElapsed();
        if (i > 0)
            longestGap = std::max(longestGap, now - last);
        last = now;
        if (i == count) {
            tick.stop();
            loop.quit();
            return;
        }
        deliver(i++);
    });
    const double cpu = threadCpuMs();
    wall.start();
    tick.start();
    loop.exec();
    serveFor(50);
    Run run;
    run.cpuMs = threadCpuMs() - cpu;
    run.frames = counter.frames();
    run.fps = counter.frames() / (double(wall.nsecsElapsed()) / 1e9);
    run.mostFramesInASecond = counter.mostFramesInASecond();
    run.stallMs = double(longestGap) / 1e6 - kTokenMs;
    run.watchedPaints = counter.watchedPaints;
    run.labelPaints = counter.areaPaints[0];
    run.iconPaints = counter.areaPaints[1];
    run.otherPaints = counter.otherPaintCount();
    run.beneathPaints = counter.beneathPaints;
    return run;
}

// Where the bubble draws its speaker's icon.
template <class Bubble>
QRect iconArea(const Bubble &bubble)
{
    if constexpr (requires { bubble.avatarRect(); }) {
        return bubble.avatarRect();
    } else {
        const auto *icon = bubble.template findChild<TavroMiniIcon *>();
        return icon ? icon->geometry() : QRect();
    }
}

Run viewRun(AppModel &model, ChatView &view, FrameCounter &counter, int earlier)
{
    ModelProbe::setMessages(model, conversation(earlier));
    serveFor(300);
    // The first token makes the reply's message, and the transcript scrolls to it.
    TaskProbe::StreamState state;
    TaskProbe::token(model, state, u"Here"_s);
    serveFor(300);
    MessageBubble *bubble = state.messageID ? view.bubble(*state.messageID) : nullptr;
    if (!bubble)
        return {};
    counter.watch(
        bubble,
        [bubble] {
            QWidget *label = bubble->roleLabel();
            return QRect(label->mapTo(bubble, QPoint(0, 0)), label->size());
        },
        [bubble] { return iconArea(*bubble); });
    Run run = paced(counter, kTokens - 1, [&](int i) { TaskProbe::token(model, state, token(i)); });
    counter.watch(nullptr);
    return run;
}


// `size`: the window's; `read`: its end kept in sight; `lineWidth`: where its lines wrap
// (by default at its own width).
Run referenceRun(QSize size = kWindow, bool read = false, int lineWidth = 0)
{
    QTextEdit edit;
    edit.setReadOnly(true);
    if (lineWidth > 0) {
        edit.setLineWrapMode(QTextEdit::FixedPixelWidth);
        edit.setLineWrapColumnOrWidth(lineWidth);
    }
    edit.resize(size);
    edit.show();
    serveFor(300);
    std::optional<Reader> reader;
    if (read)
        reader.emplace(edit.verticalScrollBar());
    FrameCounter counter(&edit);
    counter.watch(&edit);
    QString accumulated = u"Here"_s;
    qsizetype shown = 0;
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    frame.setInterval(16);
    QObject::connect(&frame, &QTimer::timeout, &edit, [&] {
        if (accumulated.size() == shown)
            return;
        QTextCursor end(edit.document());
        end.movePosition(QTextCursor::End);
        end.insertText(accumulated.sliced(shown));
        shown = accumulated.size();
    });
    frame.start();
    Run run = paced(counter, kTokens - 1, [&](int i) { accumulated += token(i); });
    if (read && qEnvironmentVariableIsSet("TAVRO_STREAM_AREAS")) {
        for (auto it = counter.paintedArea.cbegin(); it != counter.paintedArea.cend(); ++it)
            std::fprintf(stderr, "  reference painted by %s: %.0f pixels a frame\n", qPrintable(it.key()),
                         double(it.value()) / std::max(1, counter.frames()));
    }
    return run;
}


void BM_PacedReplyBesideAQTextEdit(benchmark::State &state)
{
    StartedServices started;
    AppServices &services = started.services;
    AppModel &model = services.model();
    ModelChatActions actions(model);
    ChatView view(model, actions, services.workspace());
    view.resize(kWindow);
    view.show();
    serveFor(300);
    FrameCounter counter(&view);

    std::vector<Run> short20, long300, reference;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            short20.push_back(kOnly == "textedit" ? Run{} : viewRun(model, view, counter, 20));
            reference.push_back(kOnly == "view" ? Run{} : referenceRun());
            long300.push_back(kOnly == "textedit" ? Run{} : viewRun(model, view, counter, 300));
        }
    }
    const auto med = [&](const std::vector<Run> &runs, auto field) { return median(values(runs, field)); };
    const double tokens = kTokens - 1;
    // Each round's long chat beside the short one of the same round.
    std::vector<double> longOverShort, perToken20, perToken300, stall;
    for (size_t i = 0; i < short20.size(); ++i) {
        longOverShort.push_back(short20[i].cpuMs > 0 ? long300[i].cpuMs / short20[i].cpuMs : 0);
        perToken20.push_back(short20[i].cpuMs / tokens * 1e3);
        perToken300.push_back(long300[i].cpuMs / tokens * 1e3);
        stall.push_back(std::max(short20[i].stallMs, long300[i].stallMs));
    }
    spreadBesideReference(state, short20, reference);
    spread(state, "view_stall_ms", stall);
    spread(state, "us_per_token_at_20", perToken20);
    spread(state, "us_per_token_at_300", perToken300);
    spread(state, "at_300_over_at_20", longOverShort);
    state.counters["bubble_paints_per_frame"] = med(short20, &Run::watchedPaints) / std::max(1.0, med(short20, &Run::frames));
    spread(state, "label_repaints", values(short20, &Run::labelPaints));
    spread(state, "icon_repaints", values(short20, &Run::iconPaints));
    spread(state, "other_paints", values(short20, &Run::otherPaints));
    spread(state, "paints_beneath_the_bubble", values(short20, &Run::beneathPaints));
    for (const Run &r : short20)
        std::fprintf(stderr,
                     "view at 20: cpu %.0f ms, %d frames, %.1f fps, stall %.1f ms, label %d, icon %d, other %d, "
                     "beneath the bubble %d\n",
                     r.cpuMs, r.frames, r.fps, r.stallMs, r.labelPaints, r.iconPaints, r.otherPaints, r.beneathPaints);
    for (const Run &r : long300)
        std::fprintf(stderr, "view at 300: cpu %.0f ms, %d frames, %.1f fps, stall %.1f ms, other %d\n", r.cpuMs,
                     r.frames, r.fps, r.stallMs, r.otherPaints);
    for (const Run &r : reference)
        std::fprintf(stderr, "QTextEdit: cpu %.0f ms, %d frames, %.1f fps, stall %.1f ms\n", r.cpuMs, r.frames, r.fps,
                     r.stallMs);
    for (auto it = counter.otherPaints.cbegin(); it != counter.otherPaints.cend(); ++it)
        std::fprintf(stderr, "  painted outside the bubble (last run): %s x%d\n", qPrintable(it.key()), it.value());
    state.SetLabel(target);
}
BENCHMARK(BM_PacedReplyBesideAQTextEdit)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same reply in the main window as a person has it (the sidebar, the chat and the
// inspector, at the window's own size), its end kept in sight while it grows, beside two
// QTextEdits read the same way, alternating in the same run: one as large as the
// transcript's visible part with its lines as wide as the reply's (the same lines, the same
// scrolls), the target's reference; and one as large as the whole window.
void BM_PacedReplyReadInTheMainWindow(benchmark::State &state)
{
    MainWindowChat main;
    AppModel &model = main.model;
    ChatView *chat = main.chat;
    if (!chat) {
        state.SkipWithError("the main window shows no chat");
        return;
    }
    const QSize size = main.window.panel()->size();
    FrameCounter counter(main.window.panel());

    std::vector<Run> view, reference, wholeWindow;
    QSize column;
    int lineWidth = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            if (kOnly != "textedit") {
                ModelProbe::setMessages(model, conversation(20));
                serveFor(300);
                TaskProbe::StreamState stream;
                TaskProbe::token(model, stream, u"Here"_s);
                // The scroll to the new message ends; from then on the reader follows.
                serveFor(300);
                std::optional<Reader> reader(std::in_place, chat->transcript()->verticalScrollBar());
                view.push_back(paced(counter, kTokens - 1, [&](int i) { TaskProbe::token(model, stream, token(i)); }));
                reader.reset();
                column = chat->transcript()->viewport()->size();
                if (MessageBubble *bubble = chat->bubble(*stream.messageID))
                    lineWidth = bubble->textView()->width();
                if (round == 0 && qEnvironmentVariableIsSet("TAVRO_STREAM_AREAS")) {
                    for (auto it = counter.paintedArea.cbegin(); it != counter.paintedArea.cend(); ++it)
                        std::fprintf(stderr, "  painted by %s: %.0f pixels a frame\n", qPrintable(it.key()),
                                     double(it.value()) / std::max(1, counter.frames()));
                }
            }
            if (kOnly != "view") {
                reference.push_back(referenceRun(column.isEmpty() ? size : column, true, lineWidth));
                wholeWindow.push_back(referenceRun(size, true));
            }
        }
    }
    spreadBesideReference(state, view, reference);
    spread(state, "view_stall_ms", values(view, &Run::stallMs));
    spread(state, "window_textedit_cpu_ms", values(wholeWindow, &Run::cpuMs));
    for (const Run &r : view)
        std::fprintf(stderr, "main window, end in sight: cpu %.0f ms, %d frames, %.1f fps, most in 1 s %d, stall %.1f ms\n",
                     r.cpuMs, r.frames, r.fps, r.mostFramesInASecond, r.stallMs);
    for (const Run &r : reference)
        std::fprintf(stderr, "QTextEdit %dx%d, lines %d wide, end in sight: cpu %.0f ms, %d frames, %.1f fps, stall %.1f ms\n",
                     column.width(), column.height(), lineWidth, r.cpuMs, r.frames, r.fps, r.stallMs);
    for (const Run &r : wholeWindow)
        std::fprintf(stderr, "QTextEdit %dx%d, end in sight: cpu %.0f ms, %d frames, %.1f fps, stall %.1f ms\n",
                     size.width(), size.height(), r.cpuMs, r.frames, r.fps, r.stallMs);
    state.SetLabel("target: cpu <= 1.2x the QTextEdit; <= 60 frames in any second; stall <= 16 ms");
}
BENCHMARK(BM_PacedReplyReadInTheMainWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
