// The chat bar: its bubble, attachment tray and command bar as widgets, and the bar's window
// through a task's life over the model.

#include "Scenes.h"

#include "core/Clock.h"
#include "support/FakeWorkspace.h"
#include "support/FakeShellWindows.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/chat/ChatView.h"
#include "views/chatbar/AssistantPreviewView.h"
#include "views/chatbar/ChatBarAttachmentTray.h"
#include "views/chatbar/ChatBarIconButton.h"
#include "views/chatbar/ChatBarMessageBubble.h"
#include "views/chatbar/ChatBarPresenter.h"
#include "views/chatbar/ChatBarPulseIcon.h"
#include "views/chatbar/ChatBarTransition.h"
#include "views/components/ChatBarInputField.h"
#include "views/components/ViewColor.h"
#include "views/mainwindow/ChatPanelView.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11ShellWindows.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/ChatWindowController.h"
#include "windows/FloatingTavroWindowController.h"
#include "windows/ShellPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTimeZone>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tavro::screens {
namespace {

// A desktop-like backdrop, so the translucent parts show as they would over other windows.
class Stage final : public QWidget {
public:
    explicit Stage(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(8);
    }
    // The cast holds because the constructor installs a QVBoxLayout. Giving the stage another kind
    // of layout would break it.
    QVBoxLayout *column() { return static_cast<QVBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The gradient runs from the top left corner to the bottom right one, so it stretches with
        // the stage and both end colours show at any size.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(196, 214, 232));
        g.setColorAt(1, QColor(232, 222, 206));
        p.fillRect(rect(), g);
    }
};

// The command bar as the chat bar view lays it out, to see the buttons and field together.
class CommandBar final : public QWidget {
public:
    // Reads the state once, while the buttons are made. Later changes to the state do not reach
    // the bar, so each state to be shown needs a CommandBar of its own.
    CommandBar(const ChatBarState &state, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(470, 54);
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        // The icon widget is wider than its 32 pixel disc by a glow margin on each side. Taking
        // that margin off here puts the disc itself at x = 14, the place paintEvent counts from.
        row->setContentsMargins(14 - TavroPulseIcon::glowMargin, 0, 14, 0);
        row->setSpacing(10);
        auto *icon = new TavroPulseIcon(32, this);
        icon->setStatus(state.status);
        row->addWidget(icon);
        // Takes back the glow margin on the icon's right side, so the gap to the plus button is
        // measured from the disc and not from its glow.
        row->addSpacing(-TavroPulseIcon::glowMargin);
        const QColor grey = namedColor(NamedColor::black, 0.74);
        row->addWidget(new MiniBarIconButton(u"plus"_s, false, grey, chatbar::attachHelp, this));
        auto *field = new ChatBarInputField(this);
        field->setText(state.typedMessage);
        // The only item with a stretch: it takes the width that the icon and the buttons leave of
        // the fixed 470 pixels.
        row->addWidget(field, 1);
        row->addWidget(new MiniBarIconButton(chatbar::primaryActionIcon(state), chatbar::primaryActionIsActive(state),
                                             namedColor(NamedColor::blue), chatbar::primaryActionHelp(state),
                                             this));
        const chatbar::LiveTalkButton live = chatbar::liveTalkButton(state.isConversationMode);
        row->addWidget(new MiniBarIconButton(live.systemImage, live.isActive, namedColor(live.tint), live.help, this));
        row->addWidget(new MiniBarIconButton(u"arrow.up.left.and.arrow.down.right"_s, false, grey,
                                             chatbar::openFullChatHelp, this));
        row->addWidget(new MiniBarIconButton(u"stop.fill"_s, true, namedColor(NamedColor::red),
                                             chatbar::emergencyStopHelp, this));
        m_dot = namedColor(chatbar::statusColor(state.status));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(namedColor(NamedColor::black, 0.10), 1));
        p.setBrush(namedColor(NamedColor::white, 0.96));
        // Moved in by half a pixel so the 1 pixel outline falls wholly inside the widget. The
        // height becomes 53, and a radius of half that, 26.5, makes the two ends full half
        // circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The status dot over the icon's bottom-right corner.
        const QPointF corner(14 + 32 + 1, (54 - 32) / 2.0 + 32 + 1);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(m_dot);
        p.drawEllipse(QRectF(corner.x() - 9, corner.y() - 9, 9, 9));
    }

private:
    QColor m_dot;
};

ChatAttachment homeAttachment(const QString &name, ChatAttachment::Kind kind, qint64 bytes)
{
    // A new id is made on every call, so two calls with the same name give two different
    // attachments. The size is the caller's word and is not read from a file.
    return {QUuid::createUuid(), QUrl::fromLocalFile(u"/home/user/"_s + name), name, kind, bytes, {}};
}

ManualClock &galleryClock()
{
    // Made on first use and kept until the program ends, so it outlives the bubbles that are given
    // it. Nothing here advances it: whatever a bubble draws from the time comes out the same on
    // each run.
    static ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0, 330), QTimeZone::utc()));
    return clock;
}

// Calls fill before it returns, so the callers' lambdas may capture their locals by reference.
// Widgets that fill gives the stage as parent are deleted with it at the end; the returned pixmap
// is a picture of its own and does not need them.
QPixmap staged(const std::function<void(Stage &)> &fill)
{
    Stage stage;
    fill(stage);
    stage.show();
    // Sized only after fill has added the widgets, since the size comes from the column's
    // contents. The settle that follows lets layout and painting catch up before the grab.
    stage.adjustSize();
    settle();
    return stage.grab();
}

// The two flags are set apart from the status and nothing derives one from the other, so a new
// case must give a set that belongs together, such as waitingForConfirmation with confirmation
// true.
struct BubbleCase {
    QString name;
    QString text;
    AppStatus status;
    bool typing;
    bool confirmation;
};

QPixmap bubble(const BubbleCase &c)
{
    return staged([&](Stage &stage) {
        auto *bubble = new TavroMessageBubble(galleryClock(), &stage);
        bubble->setText(c.text);
        bubble->setStatus(c.status);
        bubble->setShowsTyping(c.typing);
        bubble->setHasConfirmation(c.confirmation);
        stage.column()->addWidget(bubble);
    });
}

QPixmap tray()
{
    static test::FakeWorkspace workspace;
    return staged([&](Stage &stage) {
        auto *tray = new MiniAttachmentTray(workspace, &stage);
        // The five files cover the photo, video, document and file kinds between them, with sizes
        // from 1 byte to 1,234,567,890 bytes.
        tray->setAttachments({homeAttachment(u"beach.jpg"_s, ChatAttachment::Kind::photo, 2'480'000),
                              homeAttachment(u"demo.mov"_s, ChatAttachment::Kind::video, 48'200'000),
                              homeAttachment(u"Quarterly report.pdf"_s, ChatAttachment::Kind::document, 532'000),
                              homeAttachment(u"notes.txt"_s, ChatAttachment::Kind::file, 1),
                              homeAttachment(u"archive.zip"_s, ChatAttachment::Kind::file, 1'234'567'890)});
        stage.column()->addWidget(tray);
    });
}

QPixmap commandBars()
{
    return staged([](Stage &stage) {
        // Each state sets only what differs from a default ChatBarState. The order of the list in
        // the loop below is the order from top to bottom, and the scene's description in
        // chatBarScenes names the bars in that same order.
        ChatBarState empty;
        ChatBarState typed;
        typed.typedMessage = u"Open the weather site"_s;
        ChatBarState twoLines;
        twoLines.typedMessage = u"Write a short note to the team saying the demo moves to Thursday afternoon"_s;
        twoLines.isConversationMode = true;
        twoLines.status = AppStatus::listening;
        ChatBarState listening;
        listening.isListening = true;
        listening.status = AppStatus::listening;
        for (const ChatBarState &s : {empty, typed, twoLines, listening})
            stage.column()->addWidget(new CommandBar(s, &stage));
    });
}

// The whole bar as it stands while a task waits: bubble, tray and command bar.
QPixmap wholeBar()
{
    // Static, so the lambda below can use it without a capture, and so it outlives the tray that
    // is built on it.
    static test::FakeWorkspace workspace;
    return staged([](Stage &stage) {
        // The bubble's widget carries a glow margin around what one sees as the bubble. The
        // spacing is cut by that margin so that the visible gap below the bubble stays near 8
        // pixels.
        stage.column()->setSpacing(8 - TavroMessageBubble::glowMargin);
        auto *bubble = new TavroMessageBubble(galleryClock(), &stage);
        bubble->setText(u"I will open example.com in your browser after you confirm."_s);
        bubble->setStatus(AppStatus::waitingForConfirmation);
        bubble->setHasConfirmation(true);
        stage.column()->addWidget(bubble, 0, Qt::AlignHCenter);
        auto *tray = new MiniAttachmentTray(workspace, &stage);
        tray->setAttachments({homeAttachment(u"beach.jpg"_s, ChatAttachment::Kind::photo, 2'480'000)});
        stage.column()->addWidget(tray, 0, Qt::AlignHCenter);
        ChatBarState state;
        state.status = AppStatus::waitingForConfirmation;
        // The tray above is filled directly and does not read this state. The attachment is listed
        // again here because the look and help of the command bar's primary button are worked out
        // from the whole state.
        state.pendingAttachments = {homeAttachment(u"beach.jpg"_s, ChatAttachment::Kind::photo, 2'480'000)};
        stage.column()->addWidget(new CommandBar(state, &stage), 0, Qt::AlignHCenter);
    });
}

// The chat bar window shown at the pointer over the model harness, with a compositor.
struct StagedBar {
    // The order of the members matters: they are built from top to bottom, and the bar at the end
    // is given the model, screens, shell, workspace and clock that come before it. They are
    // destroyed the other way round, so the bar goes first.
    test::ModelHarness h;
    AppModel &model = h.start({.providerKey = u"sk-test"_s, .onboardingCompleted = true});
    test::FakeShellWindows shell;
    AssistantPreviewWindowController bar{model, h.screens, shell, h.workspace, h.clock, [] {}};

    StagedBar()
    {
        // Set before the first layout, so the bar is laid out and shown with a compositor from the
        // start. The anchor comes next because it decides where the layout puts the window.
        shell.compositor = true;
        bar.anchorAtCursor();
        bar.refreshLayout();
        bar.show();
    }
};

// The chat bar window after `prepare` has put the model in a state.
QPixmap barWindow(const std::function<void(AppModel &)> &prepare)
{
    // The bar is already on show when prepare runs, so the new state reaches it as a change to a
    // live window, with its transitions, and not as the state it starts from.
    StagedBar staged;
    prepare(staged.model);
    settle();
    // The parts that came have come in.
    staged.h.clock.advance(FadeMoveTransition::duration);
    // The clock moves only when told to, so after it has jumped past the transition the layout is
    // asked for again. Without this the grab could catch the window at a size from before the
    // parts had come in.
    staged.bar.refreshLayout();
    settle();
    return staged.bar.panel()->grab();
}

// A spoken "remember ..." whose own words were not heard for near certain: it waits for
// Confirm, saying what was heard, as the microphone road leaves it.
QPixmap heardMemory()
{
    StagedBar staged;
    // Leaves the final result to the second deliver call below, which carries the command and its
    // scores.
    staged.h.recognizer.finalWhenAudioEnds = false;
    const QString heard = u"remember that my good early birthday and and humid"_s;
    staged.model.startListening();
    settle();
    // The false marks a partial result, as heard while the user still speaks. The same words come
    // again as final, with true, after listening has stopped; the settle between the steps lets
    // the model act on each in turn.
    staged.h.recognizer.deliver({SpeechRecognitionUpdate{heard, false}, std::nullopt});
    settle();
    staged.model.stopListeningAndSend();
    SpeechRecognizer::HeardCommand command{heard, true, 0, 1, 1, 1, 1};
    // This is what makes it the unsure case: 0.4 for the free words, here the text to remember, is
    // well short of near certain.
    command.freeTextPosterior = 0.4;
    staged.h.recognizer.deliver({SpeechRecognitionUpdate{heard, true}, std::nullopt, command});
    settle();
    staged.h.clock.advance(FadeMoveTransition::duration);
    staged.bar.refreshLayout();
    settle();
    return staged.bar.panel()->grab();
}

// The keyboard in the bar: typed text and Tab to Send; Shift+Tab on to the bubble's Confirm.
QPixmap barFocus()
{
    using test::ModelProbe;
    StagedBar staged;
    const AgentTask task = AgentTask::make(u"open Files"_s, u"I will open Files so you can pick the folder."_s,
                                           {u"Open Files"_s}, action::OpenApp{u"Files"_s}, true);
    // The probe sets one part of the model at a time, so the task and the status that belongs with
    // it are put in one after the other, before events are handled.
    ModelProbe::setPendingConfirmation(staged.model, task);
    ModelProbe::setStatus(staged.model, AppStatus::waitingForConfirmation);
    settle();
    staged.h.clock.advance(FadeMoveTransition::duration);
    staged.bar.refreshLayout();
    // Keyboard focus belongs to the active window, and the keys sent by take go to
    // QApplication::focusWidget(), which is null while no window of the program has focus.
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(staged.bar.panel());
    settle();
    QTest::keyClicks(staged.bar.view()->inputField(), u"Summarize the release notes"_s);
    QList<QImage> frames;
    // Sends all the given keys, then takes one frame. The focus widget is looked up anew for each
    // key, because every Tab may have moved it.
    const auto take = [&](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
        for (const auto &[key, modifiers] : keys)
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
        frames.append(staged.bar.panel()->grab().toImage());
    };
    take({{Qt::Key_Tab, Qt::NoModifier}});
    // The first of the four steps back from Send to the text field, the others on to Confirm. The
    // count depends on the tab order: a new control that takes focus on the way needs one more key
    // here.
    take({{Qt::Key_Backtab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::NoModifier},
          {Qt::Key_Backtab, Qt::NoModifier}});
    // The frames are in device pixels, so dividing by the pixel ratio gives the size on screen:
    // 1000 pixels at ratio 2 make a cell 500 wide. Every frame is scaled into a cell of the first
    // one's size.
    const QSize cell = frames.first().size() / frames.first().devicePixelRatio();
    QImage sheet(cell.width(), cell.height() * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(120, 130, 150));
    QPainter p(&sheet);
    for (int i = 0; i < frames.size(); ++i)
        p.drawImage(QRect(QPoint(0, i * cell.height()), cell), frames[i]);
    p.end();
    return QPixmap::fromImage(sheet);
}

// The bubble on its way in and out: frames a few moments apart, side by side.
QPixmap bubbleTransition()
{
    using test::ModelProbe;
    StagedBar staged;
    AppModel &model = staged.model;
    auto &h = staged.h;
    auto &bar = staged.bar;
    // Set up, so that idle shows the command bar alone.
    ModelProbe::setProviderTestStatus(model, u"Connected to the provider"_s);
    settle();
    QList<QImage> frames;
    // The step is counted from the frame before, not from the start of the transition.
    const auto take = [&](int ms) {
        h.clock.advance(std::chrono::milliseconds(ms));
        settle();
        frames.append(bar.panel()->grab().toImage());
    };
    ModelProbe::setStatus(model, AppStatus::thinking);
    settle();
    // Adds up to frames at 0, 40, 80, 160 and 560 ms. The last long step lets the bubble come to
    // rest, so the way out below starts from a bubble that is fully in.
    for (const int ms : {0, 40, 40, 80, 400})
        take(ms);
    ModelProbe::setStatus(model, AppStatus::idle);
    settle();
    for (const int ms : {0, 40, 40, 80})
        take(ms);
    const QSize cell = frames.first().size() / frames.first().devicePixelRatio();
    QImage sheet(cell.width() * 5, cell.height() * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(120, 130, 150));
    QPainter p(&sheet);
    for (int i = 0; i < frames.size(); ++i) {
        // Frames 0 to 4 are the way in and fill the first row. Frame 5 starts the second row at
        // column 0, and frame 8 ends it at column 3, so the last cell keeps the plain fill.
        const int row = i < 5 ? 0 : 1, column = i < 5 ? i : i - 5;
        p.drawImage(QRect(QPoint(column * cell.width(), row * cell.height()), cell), frames[i]);
    }
    p.end();
    return QPixmap::fromImage(sheet);
}

// Shows the bar at the pointer, lets its parts come in, and takes that part of the screen.
QPixmap showAtThePointer(AssistantPreviewWindowController &bar, test::ModelHarness &h, QRect part)
{
    bar.anchorAtCursor();
    bar.refreshLayout();
    bar.show();
    // The windows may be real ones here, so the longer settle gives the window manager time to
    // place them. The model's clock stands still meanwhile and is moved past the transition by
    // hand.
    settle(300);
    h.clock.advance(FadeMoveTransition::duration);
    settle(300);
    // Reads the screen itself, unlike panel()->grab(), so other windows and whatever the window
    // manager draws are in the picture too. The part is counted from the screen's top left corner.
    return QGuiApplication::primaryScreen()->grabWindow(0, part.x(), part.y(), part.width(), part.height());
}

// The bar at its tallest, in large text, opened with the pointer on the screen's bottom
// edge over the window manager's tray: it stands inside the work area, above the tray.
QPixmap barAtTheBottomEdge()
{
    using test::ModelProbe;
    const QFont font = QApplication::font();
    QFont large = font;
    // A 10 point font becomes 16 points. The application's font must be sized in points, as
    // pointSizeF() gives -1 for one sized in pixels.
    large.setPointSizeF(font.pointSizeF() * 1.6);
    QApplication::setFont(large);
    // The font belongs to the whole application, so it has to be put back for the scenes that
    // follow. Declared before the harness and the bar, the guard runs after both are gone.
    const auto restore = qScopeGuard([&] { QApplication::setFont(font); });
    test::ModelHarness h;
    AppModel &model = h.start({.providerKey = u"sk-test"_s, .onboardingCompleted = true});
    QtScreens screens;
    h.screens.all = screens.screens();
    // The pointer's y counts up from the bottom of the screen, so 1 is just above the bottom edge.
    // The rectangle grabbed at the end counts down from the top instead: on a screen 800 high it
    // starts at 440.
    h.screens.mouse = {640, 1};
    X11ShellWindows shell;
    AssistantPreviewWindowController bar(model, h.screens, shell, h.workspace, h.clock, [] {});
    const AgentTask task = AgentTask::make(
        u"open Files"_s,
        u"I will open Files so you can pick the folder with the quarterly reports, then wait for you to choose."_s,
        {u"Open Files"_s}, action::OpenApp{u"Files"_s}, true);
    // The waiting task gives the bubble its longer text and Confirm, and the attachment below adds
    // the tray: together they make the bar as tall as this scene needs.
    ModelProbe::setPendingConfirmation(model, task);
    ModelProbe::setStatus(model, AppStatus::waitingForConfirmation);
    ModelProbe::setPendingAttachments(
        model, {ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/report.pdf"_s), u"report.pdf"_s,
                               ChatAttachment::Kind::document, 48213, std::nullopt}});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return showAtThePointer(bar, h, QRect(0, screen.height() - 360, screen.width(), 360));
}

// The main window and the chat bar on the real screen and window manager, the bar standing
// clear of what the user reaches for in the main window.
struct BarAndMainWindow {
    test::ModelHarness h;
    AppModel &model = h.start({.providerKey = u"sk-test"_s, .onboardingCompleted = true});
    QtScreens screens;
    X11ShellWindows shell;
    ChatWindowController main{model, h.workspace, nullptr, &shell};
    AssistantPreviewWindowController bar{model, h.screens, shell, h.workspace, h.clock, [] {}};

    BarAndMainWindow()
    {
        h.screens.all = screens.screens();
        // Given as a function, so each call gets the areas as they are then and not as they were
        // before the main window was shown. It captures this, so the object must stay where it was
        // built and not be copied.
        bar.keepClearOf(main.panel(), [this] { return main.keepClearAreas(); });
    }
};

// The main window waits for Confirm and the user opens the chat bar with the pointer over
// its composer: the bar and its bubble stand clear of the composer and the confirmation
// bar, and the planet icon out from behind the bar. The whole screen, as the user sees it.
QPixmap barBesideTheMainWindow()
{
    using test::ModelProbe;
    BarAndMainWindow both;
    test::ModelHarness &h = both.h;
    AppModel &model = both.model;
    ChatWindowController &main = both.main;
    AssistantPreviewWindowController &bar = both.bar;
    FloatingTavroWindowController icon(model, h.screens, both.shell, h.clock, [](QRectF) {}, [](QRectF) {});
    // Set before the bar is first placed, so that the icon hears of that placing as well.
    bar.setPlacedHandler([&](std::optional<QRectF> frame) { icon.keepClearOf(frame); });
    const AgentTask task = AgentTask::make(u"open Files"_s, u"I will open Files so you can pick the folder."_s,
                                           {u"Open Files"_s}, action::OpenApp{u"Files"_s}, true);
    ModelProbe::setPendingConfirmation(model, task);
    ModelProbe::setStatus(model, AppStatus::waitingForConfirmation);
    main.panel()->show();
    settle(300);
    // Asked for only after the main window is shown and settled, since the areas follow from its
    // layout. The first one's centre becomes the pointer's place; with no areas a fixed point
    // stands in.
    const QList<QRectF> inSight = main.keepClearAreas();
    h.screens.mouse = inSight.isEmpty() ? QPointF(640, 200) : inSight.first().center();
    // Worked out from the pointer's place, so it must come after the line that sets it.
    icon.setCurrentOrigin(placement::icon::firstOrigin(h.screens.mouse, h.screens.screens()));
    icon.show();
    return showAtThePointer(bar, h, QGuiApplication::primaryScreen()->geometry());
}

// A 50 MB reply just answered, in the main window dragged to the reply's end and in the chat
// bar opened beside it, which shows its start. The whole screen, as the user sees it.
QPixmap hugeReplyBesideTheMainWindow()
{
    using test::ModelProbe;
    BarAndMainWindow both;
    ModelProbe::setMessages(both.model, {ChatMessage::make(ChatMessage::Role::user,
                                                           u"Tell me the longest story you know"_s,
                                                           QDateTime::currentDateTimeUtc()),
                                         ChatMessage::make(ChatMessage::Role::assistant, fiftyMegabyteReply(),
                                                           QDateTime::currentDateTimeUtc())});
    ModelProbe::setStatus(both.model, AppStatus::completed);
    both.main.panel()->show();
    settle(300);
    if (auto *chat = qobject_cast<ChatView *>(both.main.view()->screen())) {
        // The reply takes time to be shown in full, and the scroll bar's maximum grows with it.
        // Scrolling sooner would stop at the end of what was there so far.
        untilShownWhole(both.model, *chat);
        QScrollBar *scroll = chat->transcript()->verticalScrollBar();
        scroll->setValue(scroll->maximum());
    }
    settle(300);
    both.h.screens.mouse = QPointF(640, 200);
    return showAtThePointer(both.bar, both.h, QGuiApplication::primaryScreen()->geometry());
}

} // namespace

QList<Scene> chatBarScenes()
{
    using test::ModelProbe;
    // Each name becomes part of a scene name. A case called "transition" would repeat
    // chatbar-bubble-transition below, just as a window state called "focus" would repeat
    // chatbar-window-focus.
    const BubbleCase bubbles[] = {
        {u"reply"_s, u"Paris is the capital of France. It sits on the Seine and has about two million people."_s,
         AppStatus::completed, false, false},
        {u"typing"_s, u"Thinking about your request"_s, AppStatus::thinking, true, false},
        {u"confirmation"_s, u"I will type your reply into Mail and press Send. Confirm to go ahead."_s,
         AppStatus::waitingForConfirmation, false, true},
        {u"long"_s,
         u"Here is a longer answer that keeps going well past what the small bubble can hold, so the third line has "
         "to end early with an ellipsis while the rest waits in the full chat window for you to read."_s,
         AppStatus::failed, false, false},
    };
    QList<Scene> scenes;
    // Nothing is drawn yet: the list only holds functions to call later. The case is captured by
    // value because the array is gone by the time its scene runs.
    for (const BubbleCase &c : bubbles)
        scenes.append({u"chatbar-bubble-"_s + c.name, u"the chat bar's bubble: "_s + c.name, [c] { return bubble(c); }});
    scenes.append({u"chatbar-tray"_s, u"the chat bar's attachment tray with five files"_s, tray});
    scenes.append({u"chatbar-command-bar"_s, u"the command bar empty, typed, two lines in Live Talk, listening"_s,
                   commandBars});
    scenes.append({u"chatbar-whole"_s, u"bubble, tray and command bar together while a task waits"_s, wholeBar});

    // Each function gets a freshly started model from barWindow, so no state carries over to the
    // next. The empty one for idle shows the model as the harness starts it, without the provider
    // status that bubbleTransition sets.
    const QList<std::pair<QString, std::function<void(AppModel &)>>> states{
        {u"idle"_s, [](AppModel &) {}},
        {u"typed"_s, [](AppModel &m) { m.setTypedMessage(u"Open the release notes and summarize what changed"_s); }},
        {u"thinking"_s, [](AppModel &m) { ModelProbe::setStatus(m, AppStatus::thinking); }},
        {u"confirm"_s,
         [](AppModel &m) {
             const AgentTask task = AgentTask::make(u"open Files"_s, u"I will open Files so you can pick the folder."_s,
                                                    {u"Open Files"_s}, action::OpenApp{u"Files"_s}, true);
             ModelProbe::setPendingConfirmation(m, task);
             ModelProbe::setStatus(m, AppStatus::waitingForConfirmation);
         }},
        {u"working-attachments"_s,
         [](AppModel &m) {
             ModelProbe::setPendingAttachments(
                 m, {ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/report.pdf"_s), u"report.pdf"_s,
                                    ChatAttachment::Kind::document, 48213, std::nullopt},
                     ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/screen.png"_s), u"screen.png"_s,
                                    ChatAttachment::Kind::photo, 1843000, std::nullopt}});
             ModelProbe::setStatus(m, AppStatus::working);
         }},
        {u"failed"_s, [](AppModel &m) { ModelProbe::setStatus(m, AppStatus::failed); }},
    };
    for (const auto &[name, prepare] : states)
        scenes.append({u"chatbar-window-"_s + name, u"the chat bar window: "_s + name,
                       [prepare] { return barWindow(prepare); }});
    // The reply is made inside the function, so its 50 MB are built only when this scene runs and
    // not whenever the list is put together.
    scenes.append({u"chatbar-window-huge-reply"_s, u"the chat bar window: the start of a 50 MB reply"_s, [] {
                       return barWindow([](AppModel &m) {
                           ModelProbe::setMessages(m, {ChatMessage::make(ChatMessage::Role::assistant,
                                                                         fiftyMegabyteReply(),
                                                                         QDateTime::currentDateTimeUtc())});
                           ModelProbe::setStatus(m, AppStatus::completed);
                       });
                   }});
    scenes.append({u"chatbar-huge-reply-beside-main-window"_s,
                   u"a 50 MB reply at its end in the main window and at its start in the chat bar"_s,
                   hugeReplyBesideTheMainWindow});
    scenes.append({u"chatbar-window-heard-memory"_s,
                   u"a spoken memory heard unsure, waiting for Confirm with what was heard"_s, heardMemory});
    scenes.append({u"chatbar-window-focus"_s,
                   u"the keyboard's ring on Send after Tab from typed text, then on the bubble's Confirm"_s, barFocus});
    // The times here are counted from the start of each way, while bubbleTransition lists the
    // steps between frames. A change to the steps there needs new times here.
    scenes.append({u"chatbar-bubble-transition"_s,
                   u"the bubble coming in (0, 40, 80, 160 ms, settled) and going out (0, 40, 80, 160 ms)"_s,
                   bubbleTransition});
    scenes.append({u"chatbar-beside-main-window"_s,
                   u"the chat bar opened over the main window's composer while a task waits for Confirm"_s,
                   barBesideTheMainWindow});
    scenes.append({u"chatbar-bottom-edge"_s, u"the tallest bar in large text opened on the screen's bottom edge, over the tray"_s,
                   barAtTheBottomEdge});
    return scenes;
}

} // namespace tavro::screens
