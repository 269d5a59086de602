/*
 * Streams a chat reply from a local HTTP server into the chat panel and, whenever the bubble's
 * text has changed, compares the pixels on the screen with a fresh rendering of the same
 * rectangle. The helpers build the stream's pieces and count mismatched pixels. The loop depends
 * on its order: wait for new text, scroll to the end, deliver posted events, then grab both
 * images.
 */
#include "support/Desktop.h"
#include "support/LocalHttpServer.h"
#include "support/ModelHarness.h"

#include "views/chat/ChatView.h"
#include "views/chat/MessageBubble.h"
#include "views/mainwindow/ChatPanelView.h"
#include "windows/ChatWindowController.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray event(const QString &content)
{
    const QJsonObject choice{{u"index"_s, 0}, {u"delta"_s, QJsonObject{{u"content"_s, content}}}};
    // Compact JSON stays on one line and escapes a newline inside the content, so the blank line
    // at the end is the only thing that closes the event.
    return "data: " + QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact) +
           "\n\n";
}

// Pixels that differ by more than rounding, or -1 when the sizes differ.
int differing(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            // The comparison applies to the sum of the three channel differences and adds 0 or 1
            // per pixel: differences of 2, 2 and 2 make 6 and pass, 3, 2 and 2 make 7 and count.
            count += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 6;
        }
    return count;
}

// A question typed in the main window on the X server, answered by a local provider a piece
// at a time: whenever the reply's bubble has grown, what the X server shows of it is what
// painting the window afresh gives, with the reply read as it grows (its end in sight).
TEST(StreamedReplyOnScreen, EveryFrameTheServerShowsHoldsTheBubbleWhole)
{
    TAVRO_REQUIRE_X_SERVER();
    test::ModelHarness harness;
    AppModel &model = harness.start({.providerKey = u"sk-local-test"_s,
                                     .providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                                             harness.server.baseAddress(u"/v1/"_s)},
                                     .safetyMode = u"Chat only"_s,
                                     .onboardingCompleted = true});
    QList<QByteArray> chunks{event(u"Here"_s)};
    // Pieces 8, 17, 26 and 35 are line breaks, so the bubble grows by new lines as well as by
    // longer text.
    for (int i = 0; i < 40; ++i)
        chunks.append(event(i % 9 == 8 ? u"\n"_s : u" is what the notes say about the garden"_s));
    chunks.append("data: [DONE]\n\n");
    harness.server.enqueue(test::LocalHttpServer::chunked(200, chunks, 25, {{"Content-Type", "text/event-stream"}}));

    ChatWindowController window(model, harness.workspace);
    window.panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.panel()));
    auto *chat = qobject_cast<ChatView *>(window.view()->screen());
    ASSERT_NE(chat, nullptr);
    QScrollBar *bar = chat->transcript()->verticalScrollBar();
    model.setTypedMessage(u"What do the garden notes say?"_s);
    model.sendTypedMessage();

    // Looked up anew on each call; null until the last of at least two messages is the
    // assistant's.
    const auto reply = [&]() -> MessageBubble * {
        const QList<ChatMessage> &messages = model.messages();
        return messages.size() >= 2 && messages.last().role == ChatMessage::Role::assistant
                   ? chat->bubble(messages.last().id)
                   : nullptr;
    };
    QString checked;
    int frames = 0;
    while (true) {
        // Completion also ends the wait, so the last turn does not run into the timeout; text that
        // arrived together with it is still compared before the loop breaks.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                MessageBubble *bubble = reply();
                return (bubble && bubble->textView()->text() != checked) || model.status() == AppStatus::completed;
            },
            20'000));
        MessageBubble *bubble = reply();
        if (!bubble || bubble->textView()->text() == checked)
            break;
        if (bar->value() < bar->maximum())
            bar->setValue(bar->maximum());
        // What was changed is painted and on the server; nothing new is read meanwhile.
        for (int i = 0; i < 3; ++i)
            QApplication::sendPostedEvents();
        checked = bubble->textView()->text();
        const QRect shown = bubble->visibleRegion().boundingRect();
        // The text is already recorded as checked, so skipping a hidden bubble waits for the next
        // change instead of spinning on this one.
        if (shown.isEmpty())
            continue;
        const QRect onWindow(bubble->mapTo(window.panel(), shown.topLeft()), shown.size());
        const QPoint global = window.panel()->mapToGlobal(onWindow.topLeft());
        const QImage screen = window.panel()->screen()
                                  ->grabWindow(0, global.x(), global.y(), onWindow.width(), onWindow.height())
                                  .toImage();
        // Renders the widgets again, so stale pixels left on the screen show up as a difference.
        const QImage fresh = window.panel()->grab(onWindow).toImage();
        ++frames;
        // A size mismatch gives -1 and fails here too.
        EXPECT_EQ(differing(screen.convertToFormat(QImage::Format_RGB32), fresh.convertToFormat(QImage::Format_RGB32)), 0)
            << "frame " << frames << " of the reply: " << checked.toStdString();
    }
    // Without this floor the test could pass having compared nothing, for instance if no bubble
    // appeared.
    EXPECT_GE(frames, 5) << "the reply was looked at as it grew";
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.status() == AppStatus::completed; }, 20'000));
}

} // namespace
