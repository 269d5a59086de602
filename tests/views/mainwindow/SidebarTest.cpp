/*
 * Drives the chat window's panel through clicks and model changes, and checks what its sidebar,
 * screens and sizes do in answer. Most tests share a fixture whose panel is wired to the model and
 * to a recorder of actions, so a click can be followed to the call it makes and a state change to
 * the widget that shows it. The window controller is tested apart from that panel: closing and
 * showing again, handing back the focus, and the arithmetic that places the window. Tests that
 * care about a screen's lifetime hold it in a QPointer and flush deferred deletions before
 * looking.
 */
#include "views/MainWindowFixture.h"

#include "support/FakeShellWindows.h"

#include "views/mainwindow/ChatPanelView.h"
#include "views/chat/ChatView.h"
#include "views/chat/ManualAnimations.h"
#include "views/chat/MessageBubble.h"
#include "views/chat/TranscriptList.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/tabs/settings/SettingsTabView.h"
#include "views/mainwindow/Sidebar.h"
#include "views/components/StatusPill.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"
#include "windows/ChatWindowController.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

// The panel's initializer uses the model, harness and actions inherited from MainWindowTest. Base
// members are constructed first, so they exist by then and outlive the panel.
class SidebarTest : public MainWindowTest {
protected:
    ChatPanelView panel{model, harness.workspace, PanelTab::chat, &actions};
};

TEST_F(SidebarTest, TabsInOrderWithChatSelectedAtLaunch)
{
    const QStringList titles{u"Chat"_s, u"Tasks"_s, u"Agents"_s, u"Memory"_s, u"Settings"_s, u"Safety"_s, u"Logs"_s};
    TavroSidebar *sidebar = panel.sidebar();
    QList<SidebarButton *> inLayout = sidebar->findChildren<SidebarButton *>();
    ASSERT_EQ(inLayout.size(), 7);
    panel.resize(1040, 680);
    panel.show();
    // findChildren follows the object tree, not the layout, so the buttons are sorted by their y
    // position. That position means something only once the panel has been resized and shown,
    // which is why both come first.
    std::sort(inLayout.begin(), inLayout.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(inLayout[i]->button()->text(), titles[i]);
        EXPECT_EQ(inLayout[i]->isSelected(), i == 0) << titles[i].toStdString();
        EXPECT_EQ(inLayout[i]->button()->labelColor(),
                  i == 0 ? namedColor(NamedColor::white) : roleColor(ColorRole::primary, panel.palette()));
    }
    EXPECT_EQ(panel.selectedTab(), PanelTab::chat);
    EXPECT_NE(qobject_cast<ChatView *>(panel.screen()), nullptr);
}

TEST_F(SidebarTest, ATabButtonSwapsTheScreenAndTheSameTabKeepsIt)
{
    // A QPointer becomes null when its object is destroyed, so it can tell a hidden screen from a
    // deleted one, where a raw pointer would be left dangling.
    QPointer<QWidget> chat = panel.screen();
    QTest::mouseClick(panel.sidebar()->tabButton(PanelTab::chat)->button(), Qt::LeftButton);
    EXPECT_EQ(panel.screen(), chat.data()) << "selecting the selected tab changes nothing";

    QTest::mouseClick(panel.sidebar()->tabButton(PanelTab::settings)->button(), Qt::LeftButton);
    EXPECT_EQ(panel.selectedTab(), PanelTab::settings);
    EXPECT_TRUE(panel.sidebar()->tabButton(PanelTab::settings)->isSelected());
    EXPECT_FALSE(panel.sidebar()->tabButton(PanelTab::chat)->isSelected());
    QPointer<QWidget> settings = panel.screen();
    EXPECT_NE(qobject_cast<SettingsTabView *>(settings.data()), nullptr);
    // Objects released with deleteLater go only when their DeferredDelete event is delivered.
    // Sending those events now makes the check below meaningful: without it, a chat screen already
    // due for deletion would still look alive.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(chat.isNull()) << "the chat screen stays, hidden";
    EXPECT_TRUE(chat->isHidden());

    // Settings has to be left and entered again, since a click on the tab already selected keeps
    // the screen. The old settings widget must be gone after the round trip, while the chat screen
    // from the start of the test is still the same object.
    QTest::mouseClick(panel.sidebar()->tabButton(PanelTab::logs)->button(), Qt::LeftButton);
    QTest::mouseClick(panel.sidebar()->tabButton(PanelTab::settings)->button(), Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(settings.isNull()) << "coming back builds a management screen anew";
    EXPECT_NE(panel.screen(), nullptr);
    QTest::mouseClick(panel.sidebar()->tabButton(PanelTab::chat)->button(), Qt::LeftButton);
    EXPECT_EQ(panel.screen(), chat.data());
    EXPECT_FALSE(chat->isHidden());
}

TEST_F(SidebarTest, TheTranscriptStaysAcrossTabSwitches)
{
    QList<ChatMessage> messages;
    // Two hundred messages overflow the 760-pixel panel, which gives the scroll bar a range to
    // stand in the middle of. Even numbers are the user's and odd ones the assistant's.
    for (int i = 0; i < 200; ++i)
        messages.append(message(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                u"Message %1 of a long conversation about the garden."_s.arg(i)));
    // Created before the messages arrive and the panel shows, so that the scroll these start is
    // stepped by hand rather than by real time.
    ManualAnimations animations;
    ModelProbe::setMessages(model, messages);
    panel.resize(1100, 760);
    panel.show();
    // The scroll to the last message is over before the person scrolls back.
    animations.step(TranscriptList::scrollDuration);
    auto *chat = qobject_cast<ChatView *>(panel.screen());
    ASSERT_NE(chat, nullptr);
    QScrollBar *bar = chat->transcript()->verticalScrollBar();
    // Halfway is neither end of the range, so a transcript that jumped to the top or back to the
    // last message on return would give another value.
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const int position = bar->value();
    QList<QPointer<MessageBubble>> bubbles;
    // bubble() may return null for an id in the order, so only bubbles that exist now are
    // recorded. The assertion after the loop keeps the later checks from passing on an empty list.
    for (const QUuid &id : chat->bubbleOrder())
        if (MessageBubble *b = chat->bubble(id))
            bubbles.append(b);
    ASSERT_FALSE(bubbles.isEmpty());

    for (const PanelTab other : {PanelTab::tasks, PanelTab::logs, PanelTab::settings}) {
        panel.setSelectedTab(other);
        // Both kinds of pending work are run while the other tab is selected: deletions first,
        // then ordinary events such as layout. Anything that would destroy or move the hidden chat
        // gets its chance before the switch back.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        panel.setSelectedTab(PanelTab::chat);
        QApplication::processEvents();
        EXPECT_EQ(panel.screen(), chat) << toText(other).toStdString();
        EXPECT_EQ(bar->value(), position);
        for (const QPointer<MessageBubble> &b : bubbles) {
            // A fatal assertion, because the next line dereferences the pointer. A bubble deleted
            // and rebuilt under the same id would leave the recorded pointer null.
            ASSERT_TRUE(b) << "a bubble was built again";
            EXPECT_EQ(chat->bubble(b->message().id), b.data());
        }
    }
}

TEST_F(SidebarTest, VoiceLineFollowsTheVoiceState)
{
    const struct {
        VoiceTurnState state;
        QString text;
        QString symbol;
    } cases[] = {
        {VoiceTurnState::idle, u"Voice ready"_s, u"speaker.wave.1"_s},
        {VoiceTurnState::listening, u"Listening..."_s, u"mic.fill"_s},
        {VoiceTurnState::processing, u"Thinking..."_s, u"brain.head.profile"_s},
        {VoiceTurnState::speaking, u"Speaking..."_s, u"speaker.wave.2.fill"_s},
        {VoiceTurnState::interrupted, u"Interrupted"_s, u"hand.raised.fill"_s},
        {VoiceTurnState::paused, u"Paused"_s, u"pause.circle.fill"_s},
        {VoiceTurnState::stopped, u"Stopped"_s, u"stop.circle.fill"_s},
        {VoiceTurnState::failed, u"Voice issue"_s, u"exclamationmark.triangle.fill"_s},
    };
    IconLabel *line = panel.sidebar()->voiceLine();
    // Text and symbol depend on the voice state alone and the colour on conversation mode alone,
    // so all eight states run under both modes. No events are processed between a change and its
    // checks: the line has to be up to date as soon as the setter returns.
    for (const bool live : {false, true}) {
        ModelProbe::setConversationMode(model, live);
        for (const auto &c : cases) {
            ModelProbe::setVoiceTurnState(model, c.state);
            EXPECT_EQ(line->text(), c.text);
            EXPECT_EQ(line->symbolView()->symbol(), c.symbol);
            EXPECT_EQ(line->label()->textColor(), live ? ViewColor(ColorRole::accent) : ViewColor(ColorRole::secondary))
                << c.text.toStdString();
        }
    }
}

TEST_F(SidebarTest, StatusPillAndStopButtonsWorkInEveryState)
{
    ModelProbe::setStatus(model, AppStatus::working);
    EXPECT_EQ(panel.sidebar()->statusPill()->status(), AppStatus::working);
    ModelProbe::setStatus(model, AppStatus::idle);
    EXPECT_EQ(panel.sidebar()->statusPill()->status(), AppStatus::idle);

    StyledButton *pause = panel.sidebar()->pauseButton();
    StyledButton *stop = panel.sidebar()->emergencyStopButton();
    EXPECT_EQ(pause->text(), u"Pause"_s);
    EXPECT_EQ(stop->text(), u"Emergency stop"_s);
    EXPECT_EQ(stop->role(), ButtonRole::destructive);
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    QTest::mouseClick(pause, Qt::LeftButton);
    QTest::mouseClick(stop, Qt::LeftButton);
    // The recorder keeps the order of calls, so this also shows that each button makes exactly one
    // call and that neither triggers the other's.
    EXPECT_EQ(actions.calls, (QStringList{u"pauseTask"_s, u"stopAll"_s}));
}

TEST_F(SidebarTest, OnlyTheTabColumnGrowsWithTheWindow)
{
    EXPECT_EQ(panel.minimumSize(), QSize(1040, 680));
    for (const int width : {1040, 1600}) {
        panel.resize(width, 800);
        panel.show();
        QApplication::processEvents();
        EXPECT_EQ(panel.sidebar()->width(), 180);
        EXPECT_EQ(panel.inspector()->width(), 300);
        // The screen gets what the fixed columns leave: 1040 - 180 - 300 - 2 = 558 at the smallest
        // width and 1600 - 180 - 300 - 2 = 1118 at the larger one. The 2 is width that belongs to
        // none of the three.
        EXPECT_EQ(panel.screen()->width(), width - 180 - 300 - 2);
    }
}

// Uses the base fixture because the controller makes its own panel, which has to stay the same
// object from closing to showing again.
TEST_F(MainWindowTest, ClosingTheWindowHidesItAndKeepsItsTab)
{
    test::FakeShellWindows shell;
    ChatWindowController controller(model, harness.workspace, &actions, &shell);
    QWidget *window = controller.panel();
    EXPECT_EQ(window->windowTitle(), u"Tavro Agent"_s);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint) << "an ordinary window: the user's app goes over it";
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_GE(window->width(), 1040);
    EXPECT_GE(window->height(), 720);
    EXPECT_TRUE(shell.windows.isEmpty()) << "nothing is asked before the window first shows";
    window->show();
    ASSERT_EQ(shell.windows.size(), 1);
    EXPECT_EQ(shell.windows[0].window, window->windowHandle());
    EXPECT_TRUE(shell.windows[0].sticky) << "on every desktop";
    EXPECT_FALSE(shell.windows[0].floating) << "an ordinary window otherwise: in the taskbar and window cycling";
    controller.view()->setSelectedTab(PanelTab::memory);

    int closes = 0;
    QObject::connect(&controller, &ChatWindowController::closedByUser, [&closes] { ++closes; });
    // The front application is set before the window closes, since it is the one expected to be
    // activated afterwards.
    harness.applications.front = harness.applications.add(u"Editor"_s);
    controller.setFocusReturn(&harness.applications);
    window->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(window->isVisible());
    // The keyboard goes back to the application the user was in, not to no one.
    EXPECT_EQ(harness.applications.activated, QList<RunningApplication>{*harness.applications.front});
    window->show();
    EXPECT_EQ(controller.panel(), window);
    EXPECT_EQ(controller.view()->selectedTab(), PanelTab::memory);
}

TEST(FullChatOrigin, UpAndLeftOfThePointerInsideTheScreen)
{
    // Each screen is a pair of rectangles, the second 24 shorter here. The limits come from the
    // second: on the small screen y stops at 776 - 720 = 56, where the first rectangle would allow
    // 800 - 720 = 80.
    const QList<Screens::Screen> large{{QRectF(0, 0, 2560, 1440), QRectF(0, 0, 2560, 1416)}};
    const QList<Screens::Screen> small{{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 776)}};
    const QList<Screens::Screen> twoScreens{small.first(), {QRectF(1280, 0, 1920, 1080), QRectF(1280, 0, 1920, 1080)}};
    const QSizeF window(620, 720);
    // Away from the edges the origin is the pointer less (230, 700): (1000, 900) gives (770, 200).
    // Pointer (100, 300) would give (-130, -400) and is held at (40, 80). The far limit wins over
    // that lower one: at height 600, y becomes 600 - 720 = -120, not 80. On the second screen x
    // stops at 3200 - 620 = 2580.
    const struct {
        QPointF pointer;
        QList<Screens::Screen> screens;
        QPointF origin;
    } cases[] = {
        {{100, 300}, large, {40, 80}},
        {{1000, 900}, large, {770, 200}},
        // Near the right and top edges the window stays on the screen.
        {{1270, 790}, small, {660, 56}},
        {{2500, 1070}, large, {1940, 370}},
        // The screen under the pointer, not the main one.
        {{3150, 1000}, twoScreens, {2580, 300}},
        // Taller than the screen: the title bar stays visible.
        {{600, 500}, {{QRectF(0, 0, 1024, 600), QRectF(0, 0, 1024, 600)}}, {370, -120}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatWindowController::fullChatOrigin(c.pointer, window, c.screens), c.origin)
            << c.pointer.x() << "," << c.pointer.y();
}

} // namespace
} // namespace tavro::test
