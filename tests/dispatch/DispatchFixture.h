#pragma once

#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace tavro::test {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

inline QCoro::Task<void> executeAndMark(AppModel &model, AgentTask task, CancelToken token, bool &finished)
{
    co_await ModelProbe::execute(model, std::move(task), std::move(token));
    finished = true;
}

// The model over doubles with a trusted front application "Editor" whose window covers
// the screen; the test adds elements under `app`.
class DispatchTest : public ::testing::Test {
public:
    void SetUp() override
    {
        model = &h.start({.accessibilityTrusted = true, .frontApplication = u"Editor"_s});
        const qint64 pid = h.applications.front->processId;
        app = FakeElement::make(u"AXApplication"_s, u"Editor"_s);
        h.accessibility.applications[pid] = app;
        h.windows.windows = QList<WindowInfo>{WindowInfo{u"Editor"_s, u"Draft"_s, 0, pid, QRectF(0, 0, 1280, 800)}};
        // The synchronous operations go by the latest trust check.
        await(h.computerControl.isAccessibilityTrusted(false));
        ModelProbe::setActiveApplicationName(*model, u"Editor"_s);
    }

    static AgentTask taskFor(AgentAction action, QStringList steps = {})
    {
        return AgentTask::make(u"the request"_s, u"Do the thing"_s, std::move(steps), std::move(action));
    }

    // Runs the task to its end, moving the manual clock through cursor moves, countdowns
    // and typing pauses; `during` runs once, after the first second.
    bool run(const AgentTask &task, const std::function<void()> &during = {}, CancelToken token = {})
    {
        bool finished = false;
        QCoro::Task<void> job = executeAndMark(*model, task, std::move(token), finished);
        // Workers (screenshot encoding) finish in real time; the model's own waits only
        // move with the manual clock, at most 20 seconds of it.
        QElapsedTimer real;
        real.start();
        int ticks = 0;
        while (!finished && real.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (finished || ticks >= 400)
                continue;
            h.clock.advance(50ms);
            if (++ticks == 20 && during)
                during();
        }
        if (!finished)
            ADD_FAILURE() << "the task did not end";
        return finished;
    }

    std::shared_ptr<FakeElement> addButton(const QString &title, qreal x = 100, qreal y = 100)
    {
        auto button = FakeElement::make(u"AXButton"_s, title);
        button->pressable().at(x, y, 80, 24);
        app->add(button);
        return button;
    }

    QStringList logLines() const
    {
        QStringList lines;
        for (const LocalLogEntry &e : model->logs())
            lines.append(e.message);
        return lines;
    }

    QList<FakeInputEvents::Event> eventsOf(FakeInputEvents::Event::Kind kind) const
    {
        QList<FakeInputEvents::Event> found;
        for (const auto &e : h.input.events)
            if (e.kind == kind)
                found.append(e);
        return found;
    }

    void addMessage(ChatMessage::Role role, const QString &text, QList<ChatAttachment> attachments = {})
    {
        ModelProbe::appendMessage(*model, ChatMessage::make(role, text, h.clock.now(), std::move(attachments)));
    }

    std::optional<QString> newestAssistantText() const
    {
        for (auto it = model->messages().crbegin(); it != model->messages().crend(); ++it)
            if (it->role == ChatMessage::Role::assistant)
                return it->content;
        return std::nullopt;
    }

    ModelHarness h;
    AppModel *model = nullptr;
    std::shared_ptr<FakeElement> app;
};

} // namespace tavro::test
