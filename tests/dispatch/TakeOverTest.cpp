#include "DispatchFixture.h"

#include "services/ComputerControlService.h"
#include "support/FakeShellWindows.h"
#include "support/QStringPrinter.h"
#include "views/chatbar/AssistantPreviewView.h"
#include "views/components/ChatBarInputField.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/CursorOverlayWindowController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

namespace tavro::test {
namespace {

// Requests typed and confirmed as the user does, with the cursor overlay polling for a
// take-over by the real mouse.
class TakeOver : public DispatchTest {
public:
    void SetUp() override
    {
        DispatchTest::SetUp();
        overlay = std::make_unique<CursorOverlayWindowController>(*model, shell);
        overlay->show();
    }

    // Submits the request, confirms it when asked, and moves the clock until the task has
    // ended, the overlay polling on every step; `then` runs once, as soon as `when` holds.
    void submitAndConfirm(const QString &request, const std::function<bool()> &when = {},
                          const std::function<void()> &then = {})
    {
        if (!request.isEmpty())
            model->submitUserText(request, {});
        if (model->pendingConfirmation())
            model->confirmPendingTask();
        bool done = false;
        for (int tick = 0; tick < 400 && model->status() == AppStatus::working; ++tick) {
            QCoreApplication::processEvents();
            if (when && !done && when()) {
                done = true;
                then();
            }
            overlay->poll();
            h.clock.advance(20ms);
        }
        EXPECT_NE(model->status(), AppStatus::working) << "the task did not end";
    }

    FakeShellWindows shell;
    std::unique_ptr<CursorOverlayWindowController> overlay;
};

// The previous cursor task's start is no baseline for the next one: reaching Confirm, far
// from where the last task started, is not taking over.
TEST_F(TakeOver, TheMouseMovedToConfirmDoesNotPauseTheConfirmedTask)
{
    h.screens.mouse = {100, 100};
    submitAndConfirm(u"scroll down"_s);
    ASSERT_EQ(newestAssistantText(), std::optional<QString>(u"Scrolled down in Editor."_s));
    h.clock.advance(5s);

    h.screens.mouse = {700, 500};
    submitAndConfirm(u"scroll up"_s);
    EXPECT_FALSE(logLines().contains(u"Task paused because the real mouse moved."_s));
    EXPECT_EQ(newestAssistantText(), std::optional<QString>(u"Scrolled up in Editor."_s));
    EXPECT_EQ(eventsOf(FakeInputEvents::Event::Kind::scroll).size(), 2);
}

// The countdown asks the user to click the field: doing so is not a take-over. Watching
// starts when the countdown ends, from where the mouse is then.
TEST_F(TakeOver, ClickingTheFieldDuringTheCountdownDoesNotPause)
{
    h.screens.mouse = {100, 100};
    // The last second of the countdown is past the old arming time, 1.5 s after the start.
    const auto lastSecond = [&] { return model->currentActivity().value_or(QString()).contains(u"in 1 seconds"_s); };
    submitAndConfirm(u"type hello"_s, lastSecond, [&] { h.screens.mouse = {600, 500}; });
    EXPECT_FALSE(logLines().contains(u"Task paused because the real mouse moved."_s));
    EXPECT_EQ(h.input.typedText().join(QString()), u"hello"_s);
    EXPECT_EQ(newestAssistantText(), std::optional<QString>(u"Typed into the focused field in Editor."_s));
    EXPECT_EQ(ModelProbe::userControlBaseline(*model), std::optional<QPointF>(QPointF(600, 500)));
}

// A real move after the countdown still takes over: nothing is clicked.
TEST_F(TakeOver, AMoveAfterTheCountdownStillPauses)
{
    const auto save = addButton(u"Save"_s);
    save->pressDelay = [this]() -> QCoro::Task<void> { co_await h.clock.sleep(200ms); };
    h.screens.mouse = {100, 100};
    submitAndConfirm(u"click element 1"_s, [&] { return save->presses == 1; }, [&] { h.screens.mouse = {600, 500}; });
    EXPECT_TRUE(logLines().contains(u"Task paused because the real mouse moved."_s));
    EXPECT_EQ(model->status(), AppStatus::paused);
    h.clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_NE(newestAssistantText(), std::optional<QString>(u"Clicked Save in Editor."_s));
}

// The chat bar has the focus while the user asks; typing first brings the application the
// user was in forward, and never types into the assistant's own window.
TEST_F(TakeOver, TypingGoesToTheApplicationTheUserWasIn)
{
    const RunningApplication tavro{QCoreApplication::applicationPid(), u"Tavro"_s, 9};
    h.applications.focused = tavro;
    submitAndConfirm(u"type hello"_s);
    EXPECT_EQ(h.applications.activated, QList<RunningApplication>{*h.applications.front});
    EXPECT_EQ(h.input.typedText().join(QString()), u"hello"_s);

    h.input.events.clear();
    h.applications.focused = tavro;
    h.applications.activationTakesFocus = false;
    submitAndConfirm(u"type hello"_s);
    EXPECT_TRUE(h.input.events.isEmpty());
    EXPECT_EQ(newestAssistantText(),
              std::optional<QString>(u"Tavro blocked this computer-control action: Editor did not take the keyboard "
                                     u"focus, so nothing was sent. Click into its window, then ask again."_s));
}

// Under focus-follows-mouse the window below the pointer takes the focus once the chat bar
// shrinks after Confirm: the request still goes to the application it was made in, and says
// so. Had the user clicked in the other application, nothing would be sent at all.
TEST_F(TakeOver, TheRequestGoesToTheApplicationItWasMadeInWhereverTheFocusWanders)
{
    const RunningApplication editor = *h.applications.front;
    const RunningApplication notes = h.applications.add(u"Notes"_s);
    h.applications.focused = RunningApplication{QCoreApplication::applicationPid(), u"Tavro"_s, 9};
    model->submitUserText(u"type 5"_s, {});
    ASSERT_TRUE(model->pendingConfirmation().has_value());
    h.applications.front = notes; // the pointer rests over it as the bar shrinks
    h.applications.focused = notes;
    submitAndConfirm(QString());
    EXPECT_EQ(h.input.typedText().join(QString()), u"5"_s);
    EXPECT_EQ(h.applications.activated.last(), editor);
    EXPECT_EQ(newestAssistantText(), std::optional<QString>(u"Typed into the focused field in Editor."_s));

    h.input.events.clear();
    h.applications.front = editor;
    model->submitUserText(u"type 6"_s, {});
    h.applications.userInput[notes.processId] = *h.applications.now + 50; // a click there
    h.applications.front = notes;
    h.applications.focused = notes;
    submitAndConfirm(QString());
    EXPECT_TRUE(h.input.events.isEmpty());
    EXPECT_EQ(newestAssistantText(),
              std::optional<QString>(u"Tavro blocked this computer-control action: you went on in Notes after asking, "
                                     u"so nothing was sent to Editor or to Notes. Go back to Editor and ask again."_s));
}

// Under focus-follows-mouse the window below the chat bar takes the keyboard once the bar
// changes after Confirm, and the bar's shortcut pressed then leaves its modifiers there. The
// user opens the bar and closes it with Escape during the countdown: the keyboard goes back
// to the application the task works in, not to that window, and the typing goes there; so
// does a request queued meanwhile, though that window is in front by its turn. A click in
// that window after the bar closed still means the user went there.
TEST_F(TakeOver, OpeningAndClosingTheBarDuringATaskKeepsItsInputInItsApplication)
{
    const RunningApplication editor = *h.applications.front;
    const RunningApplication notes = h.applications.add(u"Notes"_s);
    const RunningApplication tavro{QCoreApplication::applicationPid(), u"Tavro"_s, 9};
    AssistantPreviewWindowController bar(*model, h.screens, shell, h.workspace, h.clock, [] {});
    bar.setFocusReturn(&h.applications);
    const auto pressedIn = [&](const RunningApplication &app) {
        h.applications.userInput[app.processId] = ++*h.applications.now;
    };
    const auto counting = [&] { return model->currentActivity().value_or(QString()).contains(u" seconds."_s); };
    const auto openAndClose = [&](const std::function<void()> &meanwhile) {
        h.applications.front = notes;
        h.applications.focused = notes;
        pressedIn(notes); // Control and Alt
        ++*h.applications.now;
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(bar.panel()));
        h.applications.focused = tavro;
        meanwhile();
        h.applications.activated.clear();
        h.applications.focused = notes; // the window manager's, as the bar goes
        QTest::keyClick(bar.view()->inputField(), Qt::Key_Escape);
        EXPECT_FALSE(bar.panel()->isVisible());
        EXPECT_EQ(h.applications.activated, QList<RunningApplication>{editor});
        EXPECT_EQ(h.applications.focused, editor);
    };
    const QString typed = u"Typed into the focused field in Editor."_s;

    submitAndConfirm(u"type 5"_s, counting, [&] { openAndClose([] {}); });
    EXPECT_EQ(h.input.typedText().join(QString()), u"5"_s);
    EXPECT_EQ(newestAssistantText(), std::optional<QString>(typed));

    h.input.events.clear();
    h.applications.front = editor;
    submitAndConfirm(u"type 6"_s, counting, [&] { openAndClose([&] { model->submitUserText(u"type 7"_s, {}); }); });
    EXPECT_EQ(h.input.typedText().join(QString()), u"6"_s);
    h.applications.front = notes;
    h.applications.focused = notes;
    h.clock.advance(1s);
    QCoreApplication::processEvents();
    ASSERT_TRUE(model->pendingConfirmation().has_value()) << "the queued request did not come";
    EXPECT_EQ(model->pendingConfirmation()->userText, u"type 7"_s);
    submitAndConfirm(QString());
    EXPECT_EQ(h.input.typedText().join(QString()), u"67"_s);
    EXPECT_EQ(h.applications.activated.last(), editor);
    EXPECT_EQ(newestAssistantText(), std::optional<QString>(typed));

    h.input.events.clear();
    h.applications.front = editor;
    submitAndConfirm(u"type 8"_s, counting, [&] {
        openAndClose([] {});
        pressedIn(notes); // a click there
        h.applications.focused = notes;
    });
    EXPECT_TRUE(h.input.events.isEmpty());
    EXPECT_EQ(newestAssistantText(),
              std::optional<QString>(u"Tavro blocked this computer-control action: you went on in Notes after asking, "
                                     u"so nothing was sent to Editor or to Notes. Go back to Editor and ask again."_s));
}

// The window manager is slow to give the application the focus, and the user pauses
// while the assistant waits for it: when the focus comes at last, nothing is typed,
// pressed or clicked, and the task reads paused.
TEST_F(TakeOver, APauseWhileTheApplicationComesForwardSendsNothing)
{
    const auto save = addButton(u"Save"_s);
    const RunningApplication tavro{QCoreApplication::applicationPid(), u"Tavro"_s, 9};
    struct Case {
        const char *name;
        QString request;
        std::function<void()> pause;
    };
    const Case cases[] = {
        {"typing, the pause word", u"type hello"_s, [&] { model->submitUserText(u"pause"_s, {}); }},
        {"a shortcut, the Pause button", u"press cmd s"_s, [&] { model->pauseTask(); }},
        {"a click, the real mouse", u"click element 1"_s, [&] { h.screens.mouse = {600, 500}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        h.input.events.clear();
        h.applications.activated.clear();
        h.applications.focused = tavro;
        h.applications.activationTakesFocus = false;
        h.screens.mouse = {100, 100};
        const auto waiting = [&] { return !h.applications.activated.isEmpty(); };
        submitAndConfirm(c.request, waiting, [&] {
            c.pause();
            h.applications.focused = h.applications.front;
        });
        h.clock.advance(ComputerControlService::activationTimeout * 2);
        QCoreApplication::processEvents();
        EXPECT_FALSE(h.applications.activated.isEmpty()) << "the application was not asked to come forward";
        EXPECT_TRUE(h.input.events.isEmpty());
        EXPECT_EQ(save->presses, 0);
        EXPECT_EQ(model->status(), AppStatus::paused);
        ASSERT_FALSE(model->taskHistory().isEmpty());
        EXPECT_EQ(model->taskHistory().first().state, TaskHistoryEntry::State::paused);
        EXPECT_EQ(model->taskHistory().first().summary, u"Paused by user."_s);
        EXPECT_EQ(newestAssistantText(), std::optional<QString>(u"Paused. Move the real mouse or press Stop anytime. "
                                                                u"Say Continue when you want me to resume."_s));
        model->resumeTask();
    }
}

// An address, or a site just built, that the desktop could not open is a failure, not
// "Opened": the site stays built, and the failure says where it is.
TEST_F(TakeOver, WhatNothingCouldOpenFails)
{
    const QString site = h.websiteBuilder.directory();
    const QString cannot = u"No program on this desktop could open it (Operation not supported)."_s;
    struct Case {
        QString request;
        QString failure;
    };
    const Case cases[] = {
        {u"open youtube"_s, u"I could not open https://www.youtube.com: "_s + cannot},
        {u"build a website for my bakery"_s, u"I could not open the starter website: "_s + cannot + u"\n\nFolder:\n"_s
                                                 + site + u"\n\nMain file:\n"_s + site + u"/index.html"_s},
    };
    h.workspace.openSucceeds = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        submitAndConfirm(c.request);
        EXPECT_EQ(model->status(), AppStatus::failed);
        ASSERT_FALSE(model->taskHistory().isEmpty());
        EXPECT_EQ(model->taskHistory().first().state, TaskHistoryEntry::State::failed);
        EXPECT_EQ(newestAssistantText(), std::optional<QString>(c.failure));
    }
    EXPECT_EQ(h.workspace.openedUrls, QList<QUrl>{QUrl(u"https://www.youtube.com"_s)});
    EXPECT_EQ(h.workspace.openedFiles, (QStringList{site, site + u"/index.html"_s}));
    EXPECT_TRUE(QFileInfo::exists(site + u"/index.html"_s)) << "the site was not built";
}

} // namespace
} // namespace tavro::test
