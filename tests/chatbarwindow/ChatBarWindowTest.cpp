#include "views/chatbar/AssistantPreviewView.h"
#include "views/chatbar/ChatBarIconButton.h"
#include "views/components/ChatBarInputField.h"
#include "views/chatbar/ChatBarMessageBubble.h"
#include "views/chatbar/ChatBarAttachmentTray.h"
#include "views/chatbar/ChatBarTransition.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/ChatWindowController.h"
#include "windows/FloatingTavroWindowController.h"
#include "windows/ShellWindowGeometry.h"

#include "models/KeyStatusTexts.h"
#include "support/FakeShellWindows.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using tavro::test::ModelProbe;

namespace {

struct ChatBarFixture : ::testing::Test {
    test::ModelHarness h;
    test::FakeShellWindows shell;
    int fullChatOpened = 0;
    std::unique_ptr<AssistantPreviewWindowController> bar;

    void SetUp() override
    {
        AppModel &model = h.start({.providerKey = u"sk-test"_s, .onboardingCompleted = true});
        bar = std::make_unique<AssistantPreviewWindowController>(model, h.screens, shell, h.workspace, h.clock,
                                                                 [this] { ++fullChatOpened; });
    }
    AppModel &model() { return h.model(); }
    AssistantPreviewView &view() { return *bar->view(); }
    // The refresh runs after the change, as the window's own subscription queues it.
    void settle() { QCoreApplication::processEvents(); }
    // The parts that come and go have reached their places (the clock is the test's).
    void transitionsEnd()
    {
        h.clock.advance(FadeMoveTransition::duration);
        settle();
    }
};

TEST_F(ChatBarFixture, TheBarFollowsATaskThroughItsLife)
{
    h.screens.mouse = {640, 500};
    bar->anchorAtCursor();
    bar->refreshLayout();
    bar->show();
    const bool setupDone = !model().setupNeedsAttention();
    if (setupDone) {
        EXPECT_FALSE(view().bubble()->isVisible()) << "idle and set up: only the command bar";
        EXPECT_EQ(bar->frame().size(), QSizeF(490, 74));
    }

    // Answering: the bubble with typing dots.
    ModelProbe::setStatus(model(), AppStatus::thinking);
    settle();
    EXPECT_TRUE(view().bubble()->isVisible());
    EXPECT_EQ(bar->frame().size(), QSizeF(490, 200));

    // Waiting for confirmation: the task's explanation, Cancel and Confirm, a taller bar.
    AgentTask task = AgentTask::make(u"open example.com"_s, u"I will open example.com."_s, {u"Open"_s},
                                     action::OpenApp{u"Files"_s});
    ModelProbe::setPendingConfirmation(model(), task);
    ModelProbe::setStatus(model(), AppStatus::waitingForConfirmation);
    settle();
    EXPECT_EQ(view().bubble()->text(), u"I will open example.com."_s);
    EXPECT_EQ(bar->frame().size(), QSizeF(490, 228));

    // Running with an attachment pending: the strip adds its 52 points.
    ChatAttachment file{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/notes.txt"_s), u"notes.txt"_s,
                        ChatAttachment::Kind::document, 2048, std::nullopt};
    ModelProbe::setPendingConfirmation(model(), std::nullopt);
    ModelProbe::setPendingAttachments(model(), {file});
    ModelProbe::setStatus(model(), AppStatus::working);
    settle();
    EXPECT_TRUE(view().tray()->isVisible());
    EXPECT_EQ(bar->frame().size(), QSizeF(490, 252));
    EXPECT_EQ(view().primaryButton()->toolTip(), u"Send"_s) << "pending attachments alone make the button send";

    // Done: the strip leaves, and the bar keeps its room until it is gone.
    ModelProbe::setPendingAttachments(model(), {});
    ModelProbe::setStatus(model(), AppStatus::completed);
    settle();
    EXPECT_TRUE(view().bubble()->isVisible());
    EXPECT_EQ(bar->frame().size(), QSizeF(490, 252));
    transitionsEnd();
    EXPECT_FALSE(view().tray()->isVisible());
    EXPECT_EQ(bar->frame().size(), QSizeF(490, 200));

    // A confirmation waiting while the bubble is hidden adds nothing.
    ModelProbe::setStatus(model(), AppStatus::idle);
    ModelProbe::setPendingConfirmation(model(), task);
    settle();
    transitionsEnd();
    if (setupDone) {
        EXPECT_EQ(bar->frame().size(), QSizeF(490, 74));
    }
}

TEST_F(ChatBarFixture, TheBarKeepsThePlaceItOpenedAtWhileThePointerMoves)
{
    h.screens.mouse = {640, 500};
    bar->anchorAtCursor();
    bar->refreshLayout();
    const QRectF opened = bar->frame();
    EXPECT_EQ(opened.x(), 640 - 245.0);
    h.screens.mouse = {100, 100};
    ModelProbe::setStatus(model(), AppStatus::thinking);
    settle();
    EXPECT_EQ(bar->frame().x(), opened.x()) << "a streamed reply must not move the Stop button away";
    EXPECT_EQ(bar->panel()->pos(), shellgeometry::qtTopLeft(bar->frame()));
}

TEST_F(ChatBarFixture, ManyChangesInOnePassLayTheBarOutOnceForTheLast)
{
    h.screens.mouse = {640, 500};
    bar->anchorAtCursor();
    bar->refreshLayout();
    bar->show();
    settle();
    int placed = 0;
    bar->setPlacedHandler([&](std::optional<QRectF>) { ++placed; });
    // A streamed reply's pieces, many to a pass of the event loop.
    ModelProbe::setStatus(model(), AppStatus::working);
    for (int i = 1; i <= 200; ++i)
        ModelProbe::set<AppModel::Field::currentActivity>(model(), std::optional<QString>(u"Answering, piece %1"_s.arg(i)));
    settle();
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(view().bubble()->text(), u"Answering, piece 200"_s);
    settle();
    EXPECT_EQ(placed, 1) << "nothing more is queued";
}

TEST_F(ChatBarFixture, BelowTheIconItsTopIsEightPointsUnderTheIcon)
{
    bar->anchorBelowTavro(QRectF(600, 400, 72, 72));
    bar->refreshLayout();
    EXPECT_EQ(bar->frame().x() + bar->frame().width() / 2, 636.0);
    EXPECT_EQ(bar->frame().y() + bar->frame().height(), 392.0);
}

TEST_F(ChatBarFixture, TypingWritesTheModelAndReturnSends)
{
    ChatBarInputField *field = view().inputField();
    field->setFocus();
    QTest::keyClicks(field, u"hello"_s);
    EXPECT_EQ(model().typedMessage(), u"hello"_s);
    EXPECT_EQ(view().primaryButton()->toolTip(), u"Send"_s);

    model().setTypedMessage(u"hello"_s);
    EXPECT_EQ(field->textCursor().position(), 5) << "an equal model text leaves the cursor alone";

    model().setTypedMessage(u"  \n "_s);
    EXPECT_EQ(view().primaryButton()->toolTip(), u"Speak into the text field"_s) << "blank text counts as none";
}

TEST_F(ChatBarFixture, TheLiveTalkAndOpenButtons)
{
    EXPECT_EQ(view().liveTalkButton()->toolTip(), u"Start live conversation"_s);
    ModelProbe::setVoiceActivity(model(), true, false, false);
    EXPECT_EQ(view().liveTalkButton()->toolTip(), u"Stop live conversation"_s);
    EXPECT_TRUE(view().liveTalkButton()->isActive());

    const auto buttons = view().commandBar()->findChildren<MiniBarIconButton *>();
    for (MiniBarIconButton *button : buttons) {
        if (button->toolTip() == u"Open full Tavro Agent"_s)
            button->click();
    }
    EXPECT_EQ(fullChatOpened, 1);
}

// The set-up check reads the provider test's result too: once it passes, the setup
// sentence goes and the bar shrinks to the command bar.
TEST_F(ChatBarFixture, APassingProviderTestEndsTheSetupBubble)
{
    bar->show();
    ModelProbe::setApiKeyStatus(model(), u"API key saved in keyring"_s);
    ModelProbe::setProviderTestStatus(model(), u"Not tested yet"_s);
    settle();
    ASSERT_TRUE(model().setupNeedsAttention());
    EXPECT_TRUE(view().bubble()->isVisible());
    EXPECT_EQ(bar->frame().size(), QSizeF(490, 200));

    ModelProbe::setProviderTestStatus(model(), u"Connected to the provider"_s);
    settle();
    ASSERT_FALSE(model().setupNeedsAttention()) << "the harness's provider has a model name";
    transitionsEnd();
    EXPECT_FALSE(view().bubble()->isVisible());
    EXPECT_EQ(bar->frame().size(), QSizeF(490, 74));
}

// Where the bubble's dark fill starts, down the middle of the bubble; -1 where none shows.
int bubbleTopAt(const QImage &shot, const QRect &bubble)
{
    for (int y = 0; y < shot.height(); ++y) {
        const QColor c = shot.pixelColor(bubble.center().x(), y);
        if (c.alpha() > 100 && c.lightness() < 60)
            return y;
    }
    return -1;
}

// The bubble comes in from below while it fades in, on a spring of about a quarter second,
// and leaves the same way before the bar gives up its room.
TEST_F(ChatBarFixture, TheBubbleFadesAndMovesInAndOut)
{
    // Set up, so that idle shows the command bar alone.
    ModelProbe::setApiKeyStatus(model(), kProviderKeySavedStatus);
    ModelProbe::setProviderTestStatus(model(), u"Connected to the provider"_s);
    ASSERT_FALSE(model().setupNeedsAttention());
    h.screens.mouse = {640, 500};
    bar->anchorAtCursor();
    bar->refreshLayout();
    bar->show();
    ASSERT_FALSE(view().bubble()->isVisible());

    ModelProbe::setStatus(model(), AppStatus::thinking);
    settle();
    ASSERT_TRUE(view().bubble()->isVisible());
    view().layout()->activate();
    const QRect bubble = view().bubble()->bubbleRect().translated(view().bubble()->pos());
    EXPECT_EQ(bubbleTopAt(bar->panel()->grab().toImage(), bubble), -1) << "at first it is not there to see";

    h.clock.advance(std::chrono::milliseconds(80));
    const int early = bubbleTopAt(bar->panel()->grab().toImage(), bubble);
    h.clock.advance(FadeMoveTransition::duration);
    const int settled = bubbleTopAt(bar->panel()->grab().toImage(), bubble);
    ASSERT_GE(settled, 0) << "in place it shows";
    ASSERT_GE(early, 0) << "part of the way it shows, faint";
    EXPECT_GT(early, settled) << "on its way it is lower than its place";
    EXPECT_NEAR(settled, bubble.top(), 2);
    EXPECT_LT(FadeMoveTransition::spring(0.25), 1.01) << "damped: it barely overshoots";
    EXPECT_GT(FadeMoveTransition::spring(0.25), 0.95) << "a quarter second brings it nearly home";

    ModelProbe::setStatus(model(), AppStatus::idle);
    settle();
    EXPECT_TRUE(view().bubble()->isVisible()) << "it leaves, it does not vanish";
    EXPECT_EQ(bar->frame().size(), QSizeF(490, 200));
    h.clock.advance(std::chrono::milliseconds(40));
    EXPECT_GT(bubbleTopAt(bar->panel()->grab().toImage(), bubble), settled) << "on its way down";
    transitionsEnd();
    EXPECT_FALSE(view().bubble()->isVisible());
    EXPECT_EQ(bar->frame().size(), QSizeF(490, 74));
}

TEST_F(ChatBarFixture, EscapeHidesTheBarAndCancelsNothing)
{
    AgentTask task = AgentTask::make(u"open Files"_s, u"I will open Files."_s, {u"Open"_s}, action::OpenApp{u"Files"_s},
                                     true);
    ModelProbe::setPendingConfirmation(model(), task);
    ModelProbe::setStatus(model(), AppStatus::waitingForConfirmation);
    model().setTypedMessage(u"and then"_s);
    bar->anchorAtCursor();
    bar->refreshLayout();
    h.applications.front = h.applications.add(u"Editor"_s);
    bar->setFocusReturn(&h.applications);
    bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar->panel()));
    const qsizetype logged = model().logs().size();

    QTest::keyClick(view().inputField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->panel()->isVisible());
    // The keyboard goes back to the application the user was in.
    EXPECT_EQ(h.applications.activated, QList<RunningApplication>{*h.applications.front});
    EXPECT_EQ(model().pendingConfirmation(), task) << "the task still waits for its answer";
    EXPECT_EQ(model().status(), AppStatus::waitingForConfirmation);
    EXPECT_EQ(model().typedMessage(), u"and then"_s);
    EXPECT_EQ(model().logs().size(), logged);

    bar->show();
    EXPECT_TRUE(bar->panel()->isVisible()) << "the next show brings it back";
}

// Without a compositor the window is cut to what is painted: the capsule, and the bubble's
// parts but not the clear room around them.
TEST_F(ChatBarFixture, ThePaintedRegionHoldsOnlyWhatIsDrawn)
{
    bar->show();
    ModelProbe::setStatus(model(), AppStatus::thinking);
    settle();
    view().layout()->activate();
    const QRegion painted = view().paintedRegion();
    const QRect capsule = view().commandBar()->geometry();
    EXPECT_TRUE(painted.contains(capsule.center()));
    EXPECT_FALSE(painted.contains(capsule.topLeft() + QPoint(1, 1))) << "the capsule's rounded end";
    const QRect bubble = view().bubble()->bubbleRect().translated(view().bubble()->pos());
    EXPECT_TRUE(painted.contains(bubble.center()));
    EXPECT_FALSE(painted.contains(view().bubble()->geometry().topLeft())) << "room for the icon's glow";
}

// The whole view is one drop target; only existing local regular files become attachments,
// one model call each, in drop order.
TEST_F(ChatBarFixture, ADropAddsOnlyExistingLocalRegularFiles)
{
    QTemporaryDir dir;
    const auto write = [&](const QString &name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return f.fileName();
    };
    const QString a = write(u"a.txt"_s), b = write(u"b.txt"_s);
    const QString folderLink = dir.filePath(u"folder-link"_s);
    ASSERT_TRUE(QFile::link(dir.path(), folderLink));

    const auto drop = [&](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Straight to the view: the application delivers drops only during a real drag.
        static_cast<QObject &>(view()).event(&event);
        return event.isAccepted();
    };
    EXPECT_FALSE(drop({QUrl(u"https://example.com/a.txt"_s), QUrl::fromLocalFile(dir.path()),
                       QUrl::fromLocalFile(folderLink), QUrl::fromLocalFile(u"/dev/null"_s)}))
        << "nothing in it is a file";
    EXPECT_TRUE(model().pendingAttachments().isEmpty());

    EXPECT_TRUE(drop({QUrl(u"https://example.com/a.txt"_s), QUrl::fromLocalFile(a),
                      QUrl::fromLocalFile(dir.filePath(u"missing"_s)), QUrl::fromLocalFile(b)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().pendingAttachments().size() == 2; }, 5000));
    EXPECT_EQ(model().pendingAttachments()[0].name, u"a.txt"_s);
    EXPECT_EQ(model().pendingAttachments()[1].name, u"b.txt"_s);
    EXPECT_FALSE(view().isDropTargeted());
}

// The main window shows a task waiting for Confirm and the user opens the chat bar with the
// pointer over its composer: the bar, bubble and all, leaves the composer and the
// confirmation bar in sight, also when a reply makes it taller, and the planet icon stays
// out from behind the bar.
TEST_F(ChatBarFixture, TheBarLeavesTheMainWindowsComposerAndConfirmationBarInSight)
{
    ChatWindowController main(model(), h.workspace, nullptr, &shell);
    main.panel()->show();
    const AgentTask task = AgentTask::make(u"open Files"_s, u"I will open Files."_s, {u"Open"_s},
                                           action::OpenApp{u"Files"_s}, true);
    ModelProbe::setPendingConfirmation(model(), task);
    ModelProbe::setStatus(model(), AppStatus::waitingForConfirmation);
    QCoreApplication::processEvents();
    const QList<QRectF> inSight = main.keepClearAreas();
    ASSERT_EQ(inSight.size(), 2) << "the composer and the confirmation bar";
    FloatingTavroWindowController icon(model(), h.screens, shell, h.clock, [](QRectF) {}, [](QRectF) {});
    bar->keepClearOf(main.panel(), [&] { return main.keepClearAreas(); });
    bar->setPlacedHandler([&](std::optional<QRectF> frame) { icon.keepClearOf(frame); });

    h.screens.mouse = inSight.first().center();
    icon.setCurrentOrigin(placement::icon::firstOrigin(h.screens.mouse, h.screens.screens()));
    bar->anchorAtCursor();
    bar->refreshLayout();
    bar->show();
    const auto clear = [&] {
        for (const QRectF &part : main.keepClearAreas())
            if (part.intersects(bar->frame()))
                return false;
        return !icon.panel() || !placement::icon::frame(icon.currentOrigin()).intersects(bar->frame());
    };
    EXPECT_TRUE(clear());
    ModelProbe::setPendingAttachments(
        model(), {ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/a.pdf"_s), u"a.pdf"_s,
                                 ChatAttachment::Kind::document, 10, std::nullopt}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(clear()) << "taller";
    icon.updatePosition();
    EXPECT_TRUE(clear()) << "after a follow step";

    // Without the main window the bar is placed as ever, over the icon that rests beside the
    // pointer: the icon steps aside.
    main.panel()->hide();
    QCoreApplication::processEvents();
    const QRectF where = chatbar::frame(bar->anchor(), bar->frame().size(), h.screens.screens());
    EXPECT_EQ(bar->frame(), where);
    icon.setCurrentOrigin(placement::icon::firstOrigin(h.screens.mouse, h.screens.screens()));
    ASSERT_TRUE(placement::icon::frame(icon.currentOrigin()).intersects(bar->frame()));
    bar->refreshLayout();
    EXPECT_TRUE(clear()) << "the icon behind the bar";
    icon.updatePosition();
    EXPECT_TRUE(clear()) << "after a follow step";
}

} // namespace
