#include "DispatchFixture.h"

#include "support/FakeShellWindows.h"
#include "windows/CursorOverlayWindowController.h"

#include <QCoreApplication>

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
              std::optional<QString>(u"Tavro blocked this computer-control action: the focused window belongs to "
                                     u"Tavro. Open Safety > Accessibility to grant permission, then try again."_s));
}

// An address the desktop could not open is a failure, not "Opened".
TEST_F(TakeOver, AnAddressNothingCouldOpenFails)
{
    h.workspace.openSucceeds = false;
    submitAndConfirm(u"open youtube"_s);
    EXPECT_EQ(model->status(), AppStatus::failed);
    EXPECT_EQ(h.workspace.openedUrls, QList<QUrl>{QUrl(u"https://www.youtube.com"_s)});
    EXPECT_EQ(newestAssistantText(),
              std::optional<QString>(u"I could not open https://www.youtube.com: No program on this desktop could "
                                     u"open it (Operation not supported)."_s));
}

} // namespace
} // namespace tavro::test
