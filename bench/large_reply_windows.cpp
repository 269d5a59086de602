// A very large reply (TAVRO_LARGE_REPLY_MB, 50 MB of text) where a person meets it: the
// main window on its chat and the chat bar both shown, the reply streamed from a local
// server through the chat client, the bar then showing its start, the main window resized
// 15 px at a time narrower and wider again, the tabs switched away and back, the transcript
// scrolled with the wheel (also while the reply streams) and by its thumb, and a second
// reply of the same size that comes whole after its stream failed, and a third streamed in
// Live Talk, where its end is also spoken. Beside it in the same run, a QPlainTextEdit with
// the same 50 MB, loaded, resized in the same steps and scrolled the same way.
// Figure of each step: the longest the main thread was held (the longest gap between the
// ticks of a 2 ms timer, less the 2 ms), and the main thread's CPU in the gap that held
// most, which leaves out what a busy machine gives other programs. Steps of one kind are
// reported by their longest.
#include "AppModel.h"
#include "AnswerProbe.h"
#include "AppServices.h"
#include "EventStreamServer.h"
#include "MainWindowBench.h"
#include "models/KeyStatusTexts.h"
#include "TranscriptBench.h"
#include "WindowCost.h"
#include "support/FakeShellWindows.h"
#include "support/ModelProbe.h"
#include "views/WheelNotch.h"
#include "views/chat/BubbleText.h"
#include "views/chat/ChatView.h"
#include "views/chat/MessageBubble.h"
#include "views/chatbar/AssistantPreviewView.h"
#include "views/chatbar/ChatBarMessageBubble.h"
#include "views/mainwindow/ChatPanelView.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/ChatWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace Qt::Literals::StringLiterals;

using namespace tavro;
using namespace tavro::bench;
using tavro::test::ModelProbe;

namespace {

const qsizetype kMegabytes = qEnvironmentVariableIntValue("TAVRO_LARGE_REPLY_MB") > 0
                                 ? qEnvironmentVariableIntValue("TAVRO_LARGE_REPLY_MB")
                                 : 50;
// TAVRO_RESIZE_STEPS: how many 15 px steps narrower, and as many wider again.
const int kResizeSteps =
    qEnvironmentVariableIntValue("TAVRO_RESIZE_STEPS") > 0 ? qEnvironmentVariableIntValue("TAVRO_RESIZE_STEPS") : 16;
constexpr int kStep = 15;
constexpr int kTokenChars = 200;
// What a step is given to show its effect (the frames that follow it included).
constexpr int kStepMs = 150;

// The reply: prose, a paragraph every 2,000 characters or so.
QString replyText()
{
    const QString piece = u"and the tide came in over the sand, wave on wave, "_s;
    QString text;
    text.reserve(kMegabytes * 1024 * 1024 + piece.size());
    for (qsizetype i = 0; text.size() < kMegabytes * 1024 * 1024; ++i) {
        text += piece;
        if (i % 40 == 39)
            text.back() = u'\n';
    }
    text.truncate(kMegabytes * 1024 * 1024);
    return text;
}

QByteArray eventOf(QStringView content)
{
    const QJsonObject choice{{u"index"_s, 0}, {u"delta"_s, QJsonObject{{u"content"_s, content.toString()}}}};
    return "data: " + QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact) +
           "\n\n";
}

QByteArray streamBody(const QString &reply)
{
    QByteArray body;
    body.reserve(reply.size() * 2);
    for (qsizetype at = 0; at < reply.size(); at += kTokenChars)
        body += eventOf(QStringView(reply).sliced(at, std::min<qsizetype>(kTokenChars, reply.size() - at)));
    return body + "data: [DONE]\n\n";
}

QByteArray plainAnswer(const QString &reply)
{
    const QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, reply}};
    const QJsonObject choice{{u"index"_s, 0}, {u"message"_s, message}};
    return QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

// A local server on a thread of its own (its writes are not the program's work), answering
// the requests that come with the responses given, in order, each whole.
class ScriptedServer {
public:
    explicit ScriptedServer(QList<QByteArray> responses)
    {
        m_context->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_context,
            [this, responses = std::move(responses)]() mutable {
                m_server = new QTcpServer(m_context);
                m_server->listen(QHostAddress::LocalHost);
                m_port = m_server->serverPort();
                auto queue = std::make_shared<QList<QByteArray>>(std::move(responses));
                QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this, queue] {
                    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                        auto received = std::make_shared<QByteArray>();
                        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received, queue] {
                            *received += socket->readAll();
                            if (!EventStreamServer::requestComplete(*received) || queue->isEmpty())
                                return;
                            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                            socket->write(queue->takeFirst());
                            socket->disconnectFromHost();
                        });
                        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~ScriptedServer()
    {
        QMetaObject::invokeMethod(m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_context->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }
    QString baseAddress() const { return u"http://127.0.0.1:%1/v1/"_s.arg(m_port); }

    static QByteArray eventStream(const QByteArray &body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray json(const QByteArray &body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray failure()
    {
        const QByteArray body = R"({"error":{"message":"the stream broke off"}})";
        return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    QThread m_thread;
    QObject *m_context = new QObject;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

// The longest the main thread was held since the last reset, by the ticks of a 2 ms timer.
class HoldWatch {
public:
    HoldWatch()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(2);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        reset();
        m_tick.start();
    }
    void reset()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = threadCpuMs();
    }
    // The step's own part, up to now: a step that ends without a tick after it counts too.
    void finish() { tick(); }
    double longest() const { return m_longest; }
    double longestCpu() const { return m_longestCpu; }
    // When the longest hold began, in seconds of the monotonic clock (as a profiler's record).
    double longestFrom() const
    {
        return double(m_clock.msecsSinceReference()) / 1e3 + double(m_longestFrom) / 1e9;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        const double gap = double(now - m_last) / 1e6 - 2;
        if (gap > m_longest) {
            m_longest = gap;
            m_longestCpu = cpu - m_lastCpu;
            m_longestFrom = m_last;
        }
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    // The last tick, and where the longest gap began (nanoseconds of the clock).
    qint64 m_last = 0, m_longestFrom = 0;
    // Milliseconds: the thread's CPU at the last tick, the longest gap and its CPU.
    double m_lastCpu = 0, m_longest = 0, m_longestCpu = 0;
};

// The longest hold of each kind of step, in the order first met.
class Figures {
public:
    void add(const std::string &kind, const HoldWatch &watch)
    {
        auto [it, added] = m_worst.try_emplace(kind, Hold{});
        if (added)
            m_order.push_back(kind);
        Hold &hold = it->second;
        if (watch.longest() >= hold.wall) {
            hold.wall = watch.longest();
            hold.cpu = watch.longestCpu();
        }
        ++hold.steps;
    }
    void report(benchmark::State &state) const
    {
        for (const std::string &kind : m_order) {
            const Hold &h = m_worst.at(kind);
            std::fprintf(stderr, "  %-44s longest hold %9.1f ms (%8.1f ms CPU) over %d step%s\n", kind.c_str(), h.wall,
                         h.cpu, h.steps, h.steps == 1 ? "" : "s");
            state.counters[kind + "_ms"] = h.wall;
            state.counters[kind + "_cpu_ms"] = h.cpu;
        }
    }

private:
    struct Hold {
        double wall = 0;
        double cpu = 0;
        int steps = 0;
    };
    std::map<std::string, Hold> m_worst;
    std::vector<std::string> m_order;
};

// One step: `change`, then the event loop served for a while; its longest hold is added.
void step(Figures &figures, HoldWatch &watch, const std::string &kind, const std::function<void()> &change,
          int serveMs = kStepMs)
{
    watch.reset();
    change();
    watch.finish();
    serveFor(serveMs);
    figures.add(kind, watch);
    if (qEnvironmentVariableIsSet("TAVRO_BENCH_STEPS"))
        std::fprintf(stderr, "    %s: %.1f ms (from %.3f s)\n", kind.c_str(), watch.longest(), watch.longestFrom());
}

// A notch of a real mouse wheel over the middle of `area`, given to what is under it.
void wheelNotch(QWidget *area, int direction)
{
    QWidget *under = area->childAt(area->rect().center());
    test::wheelNotch(under ? under : area, direction);
}

// Wheel notches and thumb drags over a scroll bar's range, as a person reads a long text.
void scrollSteps(Figures &figures, HoldWatch &watch, const std::string &who, QWidget *area, QScrollBar *bar)
{
    for (int i = 0; i < 10; ++i)
        step(figures, watch, who + " wheel notch", [&] { wheelNotch(area, 1); }, 40);
    // The thumb dragged to the start, a twentieth of the way at a time, and back.
    const int range = bar->maximum();
    for (int i = 19; i >= 0; --i)
        step(figures, watch, who + " thumb drag", [&] { bar->setValue(range / 20 * i); }, 60);
    for (int i = 0; i < 10; ++i)
        step(figures, watch, who + " wheel notch", [&] { wheelNotch(area, -1); }, 40);
    for (int i = 1; i <= 20; ++i)
        step(figures, watch, who + " thumb drag", [&] { bar->setValue(bar->maximum() / 20 * i); }, 60);
    step(figures, watch, who + " thumb drag", [&] { bar->setValue(bar->maximum() / 2); }, 60);
    for (int i = 0; i < 10; ++i)
        step(figures, watch, who + " wheel notch", [&] { wheelNotch(area, i % 2 ? 1 : -1); }, 40);
    step(figures, watch, who + " thumb drag", [&] { bar->setValue(bar->maximum()); }, 60);
}

void resizeSteps(Figures &figures, HoldWatch &watch, const std::string &who, QWidget *window, int narrowest)
{
    const QSize start = window->size();
    int width = start.width();
    for (int i = 0; i < kResizeSteps && width - kStep >= narrowest; ++i) {
        width -= kStep;
        step(figures, watch, who + " resize 15 px narrower", [&] { window->resize(width, start.height()); });
    }
    while (width < start.width()) {
        width = std::min(start.width(), width + kStep);
        step(figures, watch, who + " resize 15 px wider", [&] { window->resize(width, start.height()); });
    }
}

void BM_FiftyMegabyteReplyWhereAPersonMeetsIt(benchmark::State &state)
{
    const QString reply = replyText();
    const QByteArray stream = streamBody(reply);
    ScriptedServer server({ScriptedServer::eventStream(stream), ScriptedServer::failure(),
                           ScriptedServer::json(plainAnswer(reply)), ScriptedServer::eventStream(stream)});

    StartedServices started;
    AppServices &services = started.services;
    AppModel &model = services.model();
    model.setHasCompletedOnboarding(true);
    const ProviderConfiguration config{u"custom"_s, u"Local"_s, u"local-model"_s, server.baseAddress()};
    ModelProbe::set<AppModel::Field::providerConfig>(model, config);
    ModelProbe::setApiKeyStatus(model, kProviderKeySavedStatus);
    ModelProbe::setProviderTestStatus(model, u"Connected to Local"_s);

    ChatWindowController window(model, services.workspace());
    QWidget *panel = window.panel();
    // As wide as the screen the program is given lets it be, at first.
    panel->resize(ChatPanelView::minimumContentSize.width() + kResizeSteps * kStep, 800);
    panel->show();
    test::FakeShellWindows shell;
    AssistantPreviewWindowController bar(model, services.screens(), shell, services.workspace(), services.clock(),
                                         [] {});
    bar.anchorAtCursor();
    bar.refreshLayout();
    bar.show();
    serveFor(300);
    auto *chat = qobject_cast<ChatView *>(window.view()->screen());
    if (!chat) {
        state.SkipWithError("the main window shows no chat");
        return;
    }
    ModelProbe::setMessages(model, conversation(20));
    serveFor(300);

    Figures figures;
    HoldWatch watch;
    const std::string size = std::to_string(kMegabytes) + " MB";
    double streamedMs = 0, fallbackMs = 0, spokenMs = 0;
    const auto ask = [&](const QString &question, bool liveTalk = false) {
        QList<ChatMessage> messages = model.messages();
        const ChatMessage asked = ChatMessage::make(ChatMessage::Role::user, question, QDateTime::currentDateTimeUtc());
        ModelProbe::appendMessage(model, asked);
        messages.append(asked);
        OpenAICompatibleClient client(services.http(), config, u"bench-key"_s);
        QElapsedTimer took;
        took.start();
        QCoro::waitFor(test::TaskProbe::answer(model, client, messages, liveTalk));
        return double(took.elapsed());
    };
    const auto shownWhole = [&] {
        const ChatMessage &last = model.messages().last();
        MessageBubble *bubble = chat->bubble(last.id);
        return bubble && bubble->textView()->text().size() == last.content.size();
    };
    const auto waitShownWhole = [&](const std::string &kind) {
        // What comes after the reply is in: its bubble catching up, the bar showing its start.
        step(figures, watch, kind, [&] {
            for (int i = 0; i < 2000 && !shownWhole(); ++i)
                serveFor(20);
        });
    };

    for (auto _ : state) {
        // A person reading along turns the wheel up over the reply while it streams: each
        // notch's own time, and whether what they read stayed where the wheel left it (the
        // reply's top, in the visible part of the transcript).
        QWidget *visible = chat->transcript()->viewport();
        const auto replyTop = [&]() -> std::optional<int> {
            const ChatMessage &last = model.messages().last();
            MessageBubble *bubble = last.role == ChatMessage::Role::assistant ? chat->bubble(last.id) : nullptr;
            if (!bubble || !bubble->isVisible())
                return std::nullopt;
            return bubble->mapTo(visible, QPoint(0, 0)).y();
        };
        int notches = 0, movedByItself = 0;
        double longestNotchMs = 0;
        std::optional<int> left;
        QTimer reading;
        reading.setInterval(100);
        QObject::connect(&reading, &QTimer::timeout, [&] {
            const std::optional<int> now = replyTop();
            if (left && now && *now != *left) {
                ++movedByItself;
                if (qEnvironmentVariableIsSet("TAVRO_BENCH_STEPS"))
                    std::fprintf(stderr, "    the reply's top moved by itself from %d to %d px\n", *left, *now);
            }
            QElapsedTimer notch;
            notch.start();
            wheelNotch(visible, 1);
            longestNotchMs = std::max(longestNotchMs, double(notch.nsecsElapsed()) / 1e6);
            ++notches;
            left = replyTop();
        });
        reading.start();
        step(figures, watch, "stream " + size + ", both windows shown, the wheel turned",
             [&] { streamedMs = ask(u"Tell me a long story."_s); });
        reading.stop();
        std::fprintf(stderr,
                     "  during the stream: %d wheel notches up over the reply, the longest %.1f ms; the reply's top "
                     "moved by itself after %d of them\n",
                     notches, longestNotchMs, movedByItself);
        waitShownWhole("after the stream: shown whole");
        if (!shownWhole())
            std::fprintf(stderr, "  the streamed reply did not show whole\n");
        const TavroMessageBubble *barBubble = bar.view()->bubble();
        std::fprintf(stderr, "  the chat bar's bubble %s, its lines \"%s\"...\n",
                     barBubble->isVisible() ? "shows" : "does not show",
                     qPrintable(barBubble->displayedLines().join(u" | "_s).left(120)));
        if (MessageBubble *bubble = chat->bubble(model.messages().last().id)) {
            const BubbleText *text = bubble->textView();
            std::fprintf(stderr, "  the reply's bubble: %d px wide, %d px tall (its text %d px); the transcript %d px\n",
                         bubble->width(), bubble->height(), text->heightForWidth(text->width()),
                         chat->transcript()->widget()->height());
        }

        resizeSteps(figures, watch, "main window", panel, ChatPanelView::minimumContentSize.width());

        ChatPanelView *frame = window.view();
        for (PanelTab tab : {PanelTab::tasks, PanelTab::logs, PanelTab::settings, PanelTab::memory}) {
            step(figures, watch, "tab switch away from the chat", [&] { frame->setSelectedTab(tab); }, 300);
            step(figures, watch, "tab switch back to the chat", [&] { frame->setSelectedTab(PanelTab::chat); }, 300);
        }
        // Resized while another tab showed, then back to the chat.
        step(figures, watch, "tab switch away from the chat", [&] { frame->setSelectedTab(PanelTab::tasks); }, 300);
        step(figures, watch, "main window resize on another tab", [&] { panel->resize(panel->width() - 45, 800); });
        step(figures, watch, "tab switch back to the chat", [&] { frame->setSelectedTab(PanelTab::chat); }, 300);
        step(figures, watch, "main window resize on another tab", [&] { panel->resize(panel->width() + 45, 800); });

        QScrollArea *transcript = chat->transcript();
        scrollSteps(figures, watch, "transcript", transcript->viewport(), transcript->verticalScrollBar());

        step(figures, watch, "chat bar hidden and shown again", [&] {
            bar.hide();
            serveFor(50);
            bar.show();
        });

        step(figures, watch, "fallback: stream fails, " + size + " comes whole",
             [&] { fallbackMs = ask(u"And once more, please."_s); });
        waitShownWhole("after the fallback: shown whole");
        if (!shownWhole())
            std::fprintf(stderr, "  the reply that came whole did not show whole\n");

        // Live Talk: the end of the reply also becomes a turn of the conversation and is
        // cleaned to be spoken.
        ModelProbe::set<AppModel::Field::isConversationMode>(model, true);
        step(figures, watch, "Live Talk: stream " + size + ", spoken at its end",
             [&] { spokenMs = ask(u"Tell it again, aloud."_s, true); });
        waitShownWhole("after Live Talk's stream: shown whole");
        std::fprintf(stderr, "  Live Talk speaks \"%s\"\n",
                     qPrintable(test::TaskProbe::lastSpokenReply(model).right(60)));
        model.stopConversationMode();
        serveFor(300);
    }
    std::fprintf(stderr,
                 "%lld MB streamed in %.0f ms, after a failed stream sent whole in %.0f ms, in Live Talk streamed "
                 "in %.0f ms\n",
                 static_cast<long long>(kMegabytes), streamedMs, fallbackMs, spokenMs);

    // The reference: a plain text view as large as the transcript's visible part.
    {
        QPlainTextEdit plain;
        plain.setReadOnly(true);
        plain.resize(chat->transcript()->viewport()->size() + QSize(kResizeSteps * kStep, 0));
        plain.show();
        serveFor(300);
        step(figures, watch, "QPlainTextEdit: load " + size, [&] { plain.setPlainText(reply); }, 500);
        plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
        serveFor(300);
        resizeSteps(figures, watch, "QPlainTextEdit", &plain, plain.width() - kResizeSteps * kStep);
        scrollSteps(figures, watch, "QPlainTextEdit", plain.viewport(), plain.verticalScrollBar());
    }
    std::fprintf(stderr, "longest main-thread hold of each kind of step (TAVRO_BENCH_STEPS=1 prints every step):\n");
    figures.report(state);
    state.SetLabel("target: no hold over 50 ms anywhere; the QPlainTextEdit beside it");
}
BENCHMARK(BM_FiftyMegabyteReplyWhereAPersonMeetsIt)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
