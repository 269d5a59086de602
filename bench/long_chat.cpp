// Long chats: the transcript of 1,000 and of 5,000 messages in the chat view, beside the
// same conversation as plain text in a QPlainTextEdit, alternating in the same run:
// building and showing it, the heap it takes, adding one message (until the window has
// laid out and painted; the scroll to it that follows is counted apart), and switching to
// the Chat tab of the main window's content from another tab.
#include "AppModel.h"
#include "AppServices.h"
#include "TranscriptBench.h"
// The benchmark publishes messages as the model's tests do.
#include "../tests/support/ModelProbe.h"
#include "views/chat/ChatView.h"
#include "views/chat/ChatViewActions.h"
#include "views/chat/MessageBubble.h"
#include "views/mainwindow/ChatPanelView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <QCoroTask>

#include <malloc.h>

#include <memory>

using namespace tavro;
using namespace tavro::bench;
using namespace Qt::Literals::StringLiterals;
using tavro::test::ModelProbe;

namespace {

constexpr QSize kWindow{700, 700};
const int kAdds = qEnvironmentVariableIntValue("TAVRO_LONG_CHAT_ADDS") > 0 ? qEnvironmentVariableIntValue("TAVRO_LONG_CHAT_ADDS") : 15;

double heapMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

QString plainText(const ChatMessage &m) { return toText(m.role) + u"\n"_s + m.content + u"\n"_s; }

struct Figures {
    std::vector<double> buildMs, heap, addCpu, addWall, scrollCpu;
    int bubbles = 0;
};

// The chat view over `model`, built, shown, then `kAdds` messages added one at a time.
void chatView(AppServices &services, const QList<ChatMessage> &messages, double emptyViewHeap, Figures &out)
{
    AppModel &model = services.model();
    ModelProbe::setMessages(model, messages);
    ModelChatActions actions(model);
    const double heapBefore = heapMiB();
    std::unique_ptr<ChatView> view;
    const Cost build = measure([&] {
        view = std::make_unique<ChatView>(model, actions, services.workspace());
        view->resize(kWindow);
        view->show();
    });
    serveFor(400);
    out.buildMs.push_back(build.wallMs);
    out.heap.push_back(heapMiB() - heapBefore - emptyViewHeap);
    for (int i = 0; i < kAdds; ++i) {
        const ChatMessage added = ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                                    sentence(i, 160), QDateTime::currentDateTimeUtc());
        const Cost add = measure([&] { ModelProbe::appendMessage(model, added); });
        const double cpu = threadCpuMs();
        serveFor(400);
        out.addCpu.push_back(add.cpuMs);
        out.addWall.push_back(add.wallMs);
        out.scrollCpu.push_back(threadCpuMs() - cpu);
    }
    out.bubbles = int(view->findChildren<MessageBubble *>().size());
}

// The same conversation as plain text.
void plainTextEdit(const QList<ChatMessage> &messages, Figures &out)
{
    const double heapBefore = heapMiB();
    std::unique_ptr<QPlainTextEdit> edit;
    const Cost build = measure([&] {
        edit = std::make_unique<QPlainTextEdit>();
        edit->setReadOnly(true);
        QString text;
        for (const ChatMessage &m : messages)
            text += plainText(m);
        edit->setPlainText(text);
        edit->resize(kWindow);
        edit->show();
    });
    serveFor(400);
    out.buildMs.push_back(build.wallMs);
    out.heap.push_back(heapMiB() - heapBefore);
    for (int i = 0; i < kAdds; ++i) {
        const ChatMessage added = ChatMessage::make(ChatMessage::Role::user, sentence(i, 160), QDateTime::currentDateTimeUtc());
        const Cost add = measure([&] { edit->appendPlainText(plainText(added)); });
        out.addCpu.push_back(add.cpuMs);
        out.addWall.push_back(add.wallMs);
    }
}

void BM_LongChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir home;
    useHome(home.path());
    AppServices services;
    QCoro::waitFor(services.start());
    const QList<ChatMessage> messages = conversation(count);

    // What the view takes without a transcript, set apart from the transcript's share; the
    // second empty view, the first also fills the caches of fonts and icons.
    double emptyViewHeap = 0;
    ModelProbe::setMessages(services.model(), {});
    for (int warm = 0; warm < 2; ++warm) {
        ModelChatActions actions(services.model());
        const double before = heapMiB();
        auto view = std::make_unique<ChatView>(services.model(), actions, services.workspace());
        view->resize(kWindow);
        view->show();
        settle();
        serveFor(100);
        emptyViewHeap = heapMiB() - before;
    }
    Figures view, reference;
    for (auto _ : state) {
        chatView(services, messages, emptyViewHeap, view);
        plainTextEdit(messages, reference);
    }
    spread(state, "build_ms", view.buildMs);
    spread(state, "textedit_build_ms", reference.buildMs);
    spread(state, "transcript_MiB", view.heap);
    spread(state, "textedit_MiB", reference.heap);
    spread(state, "add_cpu_ms", view.addCpu);
    spread(state, "add_wall_ms", view.addWall);
    spread(state, "textedit_add_cpu_ms", reference.addCpu);
    spread(state, "scroll_after_add_cpu_ms", view.scrollCpu);
    state.counters["bubbles_built"] = view.bubbles;
    state.SetLabel(count >= 5000 ? "target: add <= 4 ms cpu" : "target: add <= 2 ms cpu; transcript <= 10 MiB");
}
BENCHMARK(BM_LongChat)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Switching from the Tasks tab to the Chat tab with 1,000 messages, until the window has
// laid out and painted; beside it, a stack of pages showing the same conversation in a
// QPlainTextEdit again.
void BM_SwitchToChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir home;
    useHome(home.path());
    AppServices services;
    QCoro::waitFor(services.start());
    const QList<ChatMessage> messages = conversation(count);
    ModelProbe::setMessages(services.model(), messages);
    ChatPanelView panel(services.model(), services.workspace(), PanelTab::chat);
    panel.resize(ChatPanelView::minimumContentSize);
    panel.show();
    settle();
    serveFor(400);

    QStackedWidget pages;
    auto *edit = new QPlainTextEdit(&pages);
    QString text;
    for (const ChatMessage &m : messages)
        text += plainText(m);
    edit->setPlainText(text);
    pages.addWidget(edit);
    pages.addWidget(new QWidget(&pages));
    pages.resize(ChatPanelView::minimumContentSize);
    pages.show();
    settle();

    std::vector<double> toChat, toChatCpu, toTasks, toEdit;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            toTasks.push_back(measure([&] { panel.setSelectedTab(PanelTab::tasks); }).wallMs);
            serveFor(100);
            const Cost chat = measure([&] { panel.setSelectedTab(PanelTab::chat); });
            toChat.push_back(chat.wallMs);
            toChatCpu.push_back(chat.cpuMs);
            serveFor(400);
            pages.setCurrentIndex(1);
            settle();
            toEdit.push_back(measure([&] { pages.setCurrentIndex(0); }).wallMs);
        }
    }
    spread(state, "to_chat_ms", toChat);
    spread(state, "to_chat_cpu_ms", toChatCpu);
    spread(state, "to_tasks_ms", toTasks);
    spread(state, "textedit_page_ms", toEdit);
    state.SetLabel("target: to Chat <= 50 ms");
}
BENCHMARK(BM_SwitchToChat)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
