// The main window over the model harness: a conversation's states, the chat tab's cards and
// task panels, and the inspector column.

#include "Scenes.h"

#include "AppModel.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
// The reply streams in through the model's token handler, as from a provider.
#include "views/OnScreen.h"
#include "views/WheelNotch.h"
#include "views/chat/BubbleText.h"
#include "views/chat/MessageBubble.h"
#include "views/chat/StreamFeed.h"
#include "views/chat/ChatView.h"
#include "views/chat/Composer.h"
#include "views/components/ChatBarInputField.h"
#include "views/components/HealthRow.h"
#include "views/components/StyledButton.h"
#include "views/mainwindow/Sidebar.h"
#include "views/mainwindow/ChatPanelView.h"
#include "windows/ChatWindowController.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tavro::screens {
namespace {

using F = AppModel::Field;
using Step = TaskRunStep::State;
using test::ModelHarness;
using test::ModelProbe;

// Each message is stamped with the moment it is built, in UTC, so the messages of a list run from
// older to newer, though neighbours may share a stamp.
ChatMessage message(ChatMessage::Role role, const QString &text, QList<ChatAttachment> attachments = {})
{
    return ChatMessage::make(role, text, QDateTime::currentDateTimeUtc(), std::move(attachments));
}

// The URL is built from the name alone and the size is whatever the caller passes, so no file has
// to exist on the machine that takes the pictures. Each call makes a new id, so two attachments of
// the same name stay distinct.
ChatAttachment attachment(const QString &name, ChatAttachment::Kind kind, qint64 bytes)
{
    return {QUuid::createUuid(), QUrl::fromLocalFile(u"/home/user/Pictures/"_s + name), name, kind, bytes, {}};
}

// The arguments come as title, state, detail, which reads well in a list of steps, while
// TaskRunStep is filled as title, detail, state. Keep the swap in mind when a field is added,
// because the struct is filled by position.
TaskRunStep runStep(const QString &title, Step state, const QString &detail)
{
    return TaskRunStep{QUuid::createUuid(), title, detail, state};
}

// Three scenes share this text: conversation shows it whole, streamingReply cuts it in half, and
// streamingFrames splits it at its spaces. The last needs it to stay longer than 91 pieces, or its
// chosen moments would no longer be five different ones.
const QString longReply = u"Here is a summary of the three files you attached.\n\n"
                          "The first is the quarterly report: revenue grew eleven percent, mostly from the new "
                          "subscription plans, while hardware sales stayed flat. The second is a photo of the "
                          "whiteboard from Tuesday's planning session, which lists the launch checklist and the "
                          "owners of each item. The third is a short screen recording that shows the sign-up "
                          "flow failing on the last step.\n\n"
                          "Next steps I would suggest:\n"
                          "1. Reply to the finance team with the growth figure.\n"
                          "2. Turn the whiteboard list into tasks.\n"
                          "3. File a bug for the sign-up failure with the recording attached."_s;

// The options of one picture taken by mainWindow. The scenes fill it with designated initializers,
// which must follow the order of declaration, so moving a field here breaks the scenes that name
// it.
struct Window {
    QSize size{1100, 760};
    // The state the model starts from, before the window exists. What must happen to a running
    // model belongs in prepare.
    ModelHarness::Given given{};
    // Puts the model (and the window) in the state to show; runs once the window is shown.
    std::function<void(AppModel &, ModelHarness &, ChatWindowController &)> prepare = nullptr;
    // Acts just when the screen showing at the end is the chat; with another tab selected it does
    // nothing.
    bool scrollToBottom = false;
    // Narrows the window to the least it allows, as a person dragging it would.
    bool narrowest = false;
};

// Starts a model, opens a window on it, lets prepare change both, and then applies the width and
// the scroll position before the grab. The later steps depend on the earlier ones: the least width
// and the scroll range both follow from what prepare put on screen.
QPixmap mainWindow(const Window &w)
{
    // Declared before the controller so that it is destroyed after it: the controller works on the
    // harness's model and workspace until its own end.
    ModelHarness harness;
    AppModel &model = harness.start(w.given);
    ChatWindowController controller(model, harness.workspace);
    QWidget *window = controller.panel();
    window->resize(w.size);
    window->show();
    // The window is laid out and shown once before prepare runs, so prepare can look up screens
    // and widgets, set focus and send keys.
    settle();
    if (w.prepare)
        w.prepare(model, harness, controller);
    // Asked after prepare, since the minimum size hint can change with the content. The height
    // goes back to the one in the options, whatever prepare did to it.
    if (w.narrowest)
        window->resize(window->minimumSizeHint().width(), w.size.height());
    settle();
    if (w.scrollToBottom) {
        if (auto *chat = qobject_cast<ChatView *>(controller.view()->screen())) {
            harness.clock.advance(0ms);
            settle();
            // The range is read after settling, because the transcript's maximum grows as its
            // messages are laid out. A maximum read too early would stop short of the end.
            QScrollBar *bar = chat->transcript()->verticalScrollBar();
            bar->setValue(bar->maximum());
        }
        settle();
    }
    // The pixmap is a copy of the painted window, so it outlives the window, the controller and
    // the harness, which end with this call.
    return window->grab();
}

// Places a finished exchange straight into the model, with no request sent. One question carries
// three kinds of attachment, one of them with a name long enough to test how the chat fits it.
void conversation(AppModel &model, ModelHarness &, ChatWindowController &)
{
    const ChatAttachment photo = attachment(u"whiteboard.jpg"_s, ChatAttachment::Kind::photo, 2'400'000);
    const ChatAttachment report = attachment(u"Quarterly report with a very long file name.pdf"_s,
                                             ChatAttachment::Kind::document, 845'000);
    const ChatAttachment video = attachment(u"signup-failure.mov"_s, ChatAttachment::Kind::video, 18'300'000);
    ModelProbe::setMessages(model, {message(ChatMessage::Role::user, u"Summarize these for me"_s, {report, photo, video}),
                                    message(ChatMessage::Role::assistant, longReply)});
    ModelProbe::setStatus(model, AppStatus::completed);
}

// Fills the composer from all sides at once: four attachments of three kinds, from 1,200 to
// 6,000,000 bytes, a typed message, and the listening state. The listening flag and the voice turn
// state are separate fields, so both are set to agree.
void pendingAttachments(AppModel &model, ModelHarness &, ChatWindowController &)
{
    ModelProbe::setPendingAttachments(
        model, {attachment(u"whiteboard.jpg"_s, ChatAttachment::Kind::photo, 2'400'000),
                attachment(u"Quarterly report with a very long file name.pdf"_s, ChatAttachment::Kind::document, 845'000),
                attachment(u"notes.txt"_s, ChatAttachment::Kind::file, 1'200),
                attachment(u"big-photo.png"_s, ChatAttachment::Kind::photo, 6'000'000)});
    model.setTypedMessage(u"What do these have in common?"_s);
    ModelProbe::setListening(model, true);
    ModelProbe::setVoiceTurnState(model, VoiceTurnState::listening);
}

// The failure is set up by hand: voice state, app status and messages are written separately and
// have to tell the same story. The system message gives the cause and the assistant's message the
// advice.
void failedRequest(AppModel &model, ModelHarness &, ChatWindowController &)
{
    ModelProbe::setConversationMode(model, true);
    ModelProbe::setVoiceTurnState(model, VoiceTurnState::failed);
    ModelProbe::setStatus(model, AppStatus::failed);
    ModelProbe::setMessages(
        model, {message(ChatMessage::Role::user, u"What's the weather in Lisbon?"_s),
                message(ChatMessage::Role::system, u"The AI provider could not be reached: the connection timed out."_s),
                message(ChatMessage::Role::assistant,
                        u"I could not get an answer. Check the provider in Settings, then try again."_s)});
}

// Goes through the model's own submit, so the plan is one the model made. It relies on the scene
// starting with the safety mode that asks before actions. The scenes using it do not give a
// completed onboarding, so that is set first.
void waitingForConfirmation(AppModel &model, ModelHarness &, ChatWindowController &)
{
    model.setHasCompletedOnboarding(true);
    model.submitUserText(u"open safari"_s, {});
}

// Builds on the waiting plan, since there must be a pending task to confirm. Time then moves on
// the harness's clock, by 150 ms, which fixes how far the task has come in the picture instead of
// leaving it to the speed of the machine.
void runningTask(AppModel &model, ModelHarness &harness, ChatWindowController &controller)
{
    waitingForConfirmation(model, harness, controller);
    model.confirmPendingTask();
    harness.clock.advance(150ms);
}

// Runs the whole way from request to confirmed task and stops it, then puts the results in by
// hand. They are set after the stop so that they are the last word on what the model holds.
void browserResults(AppModel &model, ModelHarness &harness, ChatWindowController &controller)
{
    runningTask(model, harness, controller);
    model.stopAll();
    using Kind = BrowserResultCandidate::Kind;
    // Seven entries of five kinds, the first with a title too long for one line, so the list shows
    // both its wrapping or cutting and its length.
    ModelProbe::set<F::browserCandidates>(
        model, QList<BrowserResultCandidate>{
                   {1, 12, u"Example Domain - a very long page title that does not fit on one line of the panel"_s,
                    Kind::searchResult, true},
                   {2, 18, u"Example Domain"_s, Kind::website, true},
                   {3, 23, u"Quarterly report.pdf"_s, Kind::document, true},
                   {4, 31, u"Launch video"_s, Kind::media, true},
                   {5, 40, u"Accept cookies"_s, Kind::pageControl, true},
                   {6, 41, u"Sixth result"_s, Kind::website, true},
                   {7, 42, u"Seventh result"_s, Kind::website, true},
               });
    // Clears the steps of the stopped task, so that its timeline is not shown with the results.
    // tasksTabWithTimeline fills the same field again after calling this function.
    ModelProbe::set<F::taskRunSteps>(model, QList<TaskRunStep>{});
}

// Starts from browserResults and lays a new timeline over it, with one step in each of five
// states: completed, running, pending, blocked and failed. The second title is long on purpose, to
// show a step that needs more than one line.
void tasksTabWithTimeline(AppModel &model, ModelHarness &harness, ChatWindowController &controller)
{
    browserResults(model, harness, controller);
    ModelProbe::set<F::taskRunSteps>(
        model, QList<TaskRunStep>{
                   runStep(u"Understand the request"_s, Step::completed, u"Done"_s),
                   runStep(u"Open the browser and find the search field, then type the query and wait for the page "
                           u"to finish loading before reading the results"_s,
                           Step::running, u"Working"_s),
                   runStep(u"Read the results"_s, Step::pending, u"Waiting"_s),
                   runStep(u"Ask before opening one"_s, Step::blocked, u"Paused"_s),
                   runStep(u"Save a note"_s, Step::failed, u"Failed"_s),
               });
    ModelProbe::set<F::activeTaskTitle>(model, std::optional<QString>(u"Search the web for AI automation tools"_s));
    // browserResults ended with the task stopped, so the status is set back to match the step
    // shown as running.
    ModelProbe::setStatus(model, AppStatus::working);
    controller.view()->setSelectedTab(PanelTab::tasks);
}

// Sets the provider and shortcut lines first, then submits a request whose plan waits for a
// confirmation. The scene must start in the mode that asks before actions, and inspectorRunning
// needs the plan this leaves behind.
void inspectorWaiting(AppModel &model, ModelHarness &, ChatWindowController &)
{
    ModelProbe::setProviderTestStatus(model, u"Connected to the provider."_s);
    model.setShortcutStatus(u"Shortcuts ready: Ctrl+Alt+Space talks, Ctrl+Alt+M opens the minibar."_s);
    model.submitUserText(u"search for local weather"_s, {});
}

void inspectorRunning(AppModel &model, ModelHarness &harness, ChatWindowController &controller)
{
    inspectorWaiting(model, harness, controller);
    // Copies the plan by value before the cancel on the next line, so the copy stays whole
    // whatever the cancel does to the model's plan. inspectorWaiting must have left a plan,
    // because the optional is read directly.
    AgentTask task = *model.latestPlan();
    model.cancelPendingTask();
    task.steps = {u"Find the Files app"_s, u"Open it"_s, u"Wait until its window shows"_s, u"Bring it to the front"_s,
                  u"Confirm it is open"_s};
    // The plan put back stands for one already under way, so it must not ask for confirmation
    // again.
    task.requiresConfirmation = false;
    ModelProbe::set<F::latestPlan>(model, std::optional<AgentTask>(task));
    // Seven run steps against the five of the plan: two completed, one running and four waiting.
    // The first five titles repeat the plan's, in the same order, so the two lists can be compared
    // in the picture.
    ModelProbe::set<F::taskRunSteps>(
        model, QList<TaskRunStep>{runStep(u"Find the Files app"_s, Step::completed, u"Done"_s),
                                  runStep(u"Open it"_s, Step::completed, u"Done"_s),
                                  runStep(u"Wait until its window shows"_s, Step::running, u"Working"_s),
                                  runStep(u"Bring it to the front"_s, Step::pending, u"Waiting"_s),
                                  runStep(u"Confirm it is open"_s, Step::pending, u"Waiting"_s),
                                  runStep(u"Report back"_s, Step::pending, u"Waiting"_s),
                                  runStep(u"Tidy up"_s, Step::pending, u"Waiting"_s)});
    ModelProbe::setStatus(model, AppStatus::working);
    ModelProbe::set<F::currentActivity>(model, std::optional<QString>(u"Waiting for the Files window to show"_s));
}

// A conversation of a thousand messages, the answers of a few lines.
QList<ChatMessage> longConversation()
{
    QList<ChatMessage> messages;
    for (int i = 1; i <= 1000; ++i) {
        // Odd numbers are questions and even ones answers, so the list opens with a question and
        // message 1000 is an answer. Callers that append a question of their own therefore keep
        // the two sides taking turns.
        const bool user = i % 2 == 1;
        QString text = user ? u"Question %1: what did the notes say about the garden?"_s.arg(i)
                            : u"Answer %1: the notes say the roses need pruning in March, "_s.arg(i);
        // Every second answer is longer: 2 is short, 4 is long, 6 is short. The bubbles so differ
        // in height, and a transcript that took them all for equal would show it.
        if (!user && i % 4 == 0)
            text += u"the beds by the fence get compost in the autumn, and the apple tree wants a new "
                    "stake before the winter storms.\n\nShall I add these to your tasks?"_s;
        messages.append(message(user ? ChatMessage::Role::user : ChatMessage::Role::assistant, text));
    }
    return messages;
}

void streamingReply(AppModel &model, ModelHarness &, ChatWindowController &)
{
    // Skips 990 messages and keeps 991 to 1000, ten of them, starting with a question. With the
    // two appended below the transcript holds twelve.
    QList<ChatMessage> messages = longConversation().mid(990);
    messages.append(message(ChatMessage::Role::user, u"Summarize the garden notes for this week"_s));
    // Half the characters of the reply, cut wherever that falls, as a stream may stand in the
    // middle of a word. No stream is running: the working status and the activity text are set to
    // go with it.
    messages.append(message(ChatMessage::Role::assistant, longReply.left(longReply.size() / 2)));
    ModelProbe::setMessages(model, messages);
    ModelProbe::setStatus(model, AppStatus::working);
    ModelProbe::set<F::currentActivity>(model, std::optional<QString>(u"Answering..."_s));
}

// A reply as it streams in, at the end of a conversation, grabbed from the screen (what the
// window really shows, not a fresh paint of it) at four moments while it grows and once it
// is done, in the light palette and a dark one; the transcript is read as it grows.
QPixmap streamingFrames()
{
    QPalette dark = test::darkPalette();
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x40));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    // The reply cut at its spaces, each piece after the first keeping the space before it, so that
    // the pieces joined give the reply back exactly. Line breaks are not spaces, so "attached.",
    // the blank line and "The" travel as one piece.
    QStringList pieces;
    for (const QString &word : longReply.split(u' '))
        pieces.append(pieces.isEmpty() ? word : u' ' + word);
    // Indexes into the pieces, counted from 0: at 2 the bubble holds three pieces, "Here is a",
    // and the last index is the whole reply. Each index gives one frame, so they must differ from
    // each other and lie inside the list.
    const QList<qsizetype> moments{2, 12, 40, 90, pieces.size() - 1};
    QList<QList<QImage>> rows;
    // Each palette gets its own harness, model and window, so the dark row repeats the same stream
    // from the start and owes nothing to the light one.
    for (const bool isDark : {false, true}) {
        ModelHarness harness;
        AppModel &model = harness.start({.onboardingCompleted = true});
        ChatWindowController controller(model, harness.workspace);
        QWidget *window = controller.panel();
        // Set before the window is shown, so that its first paint is already dark.
        if (isDark)
            window->setPalette(dark);
        window->resize(1100, 760);
        window->show();
        settle(300);
        auto *chat = qobject_cast<ChatView *>(controller.view()->screen());
        if (!chat)
            return {};
        // Messages 995 to 1000, then the new question. The reply itself is not added here; it
        // comes in through the token calls below.
        QList<ChatMessage> messages = longConversation().mid(994);
        messages.append(message(ChatMessage::Role::user, u"Summarize these for me"_s));
        ModelProbe::setMessages(model, messages);
        settle(400);
        // Carried from one token call to the next for the whole reply, so it must live outside the
        // loop and start fresh for each window.
        test::TaskProbe::StreamState stream;
        QList<QImage> frames;
        QScrollBar *bar = chat->transcript()->verticalScrollBar();
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            test::TaskProbe::token(model, stream, pieces[i]);
            // A frame or two between pieces, as a stream's pace gives.
            settle(20);
            // Keeps the view at the end as the reply grows, which is where the newest text is.
            // When the transcript has already followed by itself, it is left alone.
            if (bar->value() < bar->maximum())
                bar->setValue(bar->maximum());
            if (!moments.contains(i))
                continue;
            // More time than between pieces, so that the screen has caught up with the last piece
            // before it is read.
            settle(60);
            QWidget *viewport = chat->transcript()->viewport();
            // Window id 0 means the screen as a whole, so the area is given in global coordinates.
            // The window must lie uncovered on the screen, as whatever is in front of it would be
            // in the frame.
            const QRect area(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
            frames.append(window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage());
        }
        rows.append(frames);
    }
    // The first frame's size serves for all of them, which holds because both windows are given
    // the same size. With cells of 800 by 600 the sheet is 5 x 800 + 4 x 8 = 4032 wide and 2 x 600
    // + 8 = 1208 high.
    const QSize cell = rows.first().first().size();
    QImage sheet(cell.width() * int(moments.size()) + 8 * int(moments.size() - 1), cell.height() * 2 + 8,
                 QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            p.drawImage(QPoint(c * (cell.width() + 8), r * (cell.height() + 8)), rows[r][c]);
    // The painter is ended before the image is turned into a pixmap, so that nothing is still
    // drawing on it.
    p.end();
    return QPixmap::fromImage(sheet);
}

// A long chat read half-way back, then another tab and back to Chat.
void afterTabSwitch(AppModel &model, ModelHarness &, ChatWindowController &controller)
{
    ModelProbe::setMessages(model, longConversation());
    // The thousand messages need time to be laid out; until then the maximum is not the real one
    // and half of it would be the wrong place.
    settle(400);
    if (auto *chat = qobject_cast<ChatView *>(controller.view()->screen())) {
        QScrollBar *bar = chat->transcript()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
    }
    settle();
    controller.view()->setSelectedTab(PanelTab::tasks);
    // Lets the Tasks screen really appear before the way back, otherwise the two switches could
    // fall together and the chat would never have been left. The scene does not ask for the end of
    // the transcript, which would overwrite the position being shown.
    settle();
    controller.view()->setSelectedTab(PanelTab::chat);
}

// The picture `take` takes of the main window of a returning user, shown on its chat.
QPixmap onTheChat(const std::function<QPixmap(AppModel &, ChatView *, QWidget *)> &take)
{
    // Does for scenes of several frames what mainWindow does for one. The model, the chat and the
    // window live just as long as this call, so `take` must finish its work and return pictures,
    // not keep the pointers.
    ModelHarness harness;
    AppModel &model = harness.start({.onboardingCompleted = true});
    ChatWindowController controller(model, harness.workspace);
    QWidget *window = controller.panel();
    window->resize(1100, 760);
    window->show();
    settle(300);
    auto *chat = qobject_cast<ChatView *>(controller.view()->screen());
    // With another screen than the chat showing, the picture is a null pixmap and `take` is not
    // called.
    return chat ? take(model, chat, window) : QPixmap();
}

// Side by side, a few pixels apart.
QPixmap sideBySide(const QList<QImage> &frames)
{
    int width = 0, height = 0;
    for (const QImage &frame : frames) {
        width += frame.width() + 8;
        height = std::max(height, frame.height());
    }
    // Each frame added its width and a gap of 8, so the last gap comes off: three frames of 1100
    // give 3 x 1108 - 8 = 3316. The limit of 0 keeps an empty list from a negative width. Frames
    // hang from the top, and below a shorter one the sheet stays black.
    QImage sheet(std::max(0, width - 8), height, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    int x = 0;
    for (const QImage &frame : frames) {
        p.drawImage(QPoint(x, 0), frame);
        x += frame.width() + 8;
    }
    p.end();
    return QPixmap::fromImage(sheet);
}

// A 50 MB reply at the end of a short chat, in the main window: at the reply's start, the
// transcript dragged to its end, and at its end in the narrowest window.
QPixmap hugeReplyInTheMainWindow(AppModel &model, ChatView *chat, QWidget *window)
{
    // Just messages 999 and 1000 before the new question, so that the start of the reply is in
    // view when the transcript is at its top.
    QList<ChatMessage> messages = longConversation().mid(998);
    messages.append(message(ChatMessage::Role::user, u"Tell me the longest story you know"_s));
    messages.append(message(ChatMessage::Role::assistant, fiftyMegabyteReply()));
    ModelProbe::setMessages(model, messages);
    // A reply of this size need not be in its bubble at once. Scrolling before the whole text is
    // there would take a passing end for the real one.
    untilShownWhole(model, *chat);
    // Its start, below the messages before it.
    QScrollBar *bar = chat->transcript()->verticalScrollBar();
    bar->setValue(0);
    settle(100);
    QList<QImage> frames{window->grab().toImage()};
    bar->setValue(bar->maximum());
    settle(100);
    frames.append(window->grab().toImage());
    window->resize(window->minimumSizeHint().width(), window->height());
    // The narrower window wraps the reply into more lines and so makes the transcript longer. The
    // maximum is read again after that, since the old one now lies somewhere inside the reply.
    settle(300);
    bar->setValue(bar->maximum());
    settle(300);
    frames.append(window->grab().toImage());
    return sideBySide(frames);
}

// A long reply read from its top, then three notches of the wheel down over it and three
// back up: the transcript moves, the text never moves inside its bubble, and it comes back
// where it was.
QPixmap bubbleAfterAWheelTurn(AppModel &model, ChatView *chat, QWidget *window)
{
    QString reply;
    for (int i = 1; i <= 40; ++i)
        reply += u"%1. The tide came in over the sand, wave on wave, and the gulls rose from the rocks "
                 "as the light went out of the sky.\n"_s.arg(i);
    QList<ChatMessage> messages = longConversation().mid(994);
    messages.append(message(ChatMessage::Role::user, u"Tell me about the sea"_s));
    messages.append(message(ChatMessage::Role::assistant, reply.trimmed()));
    ModelProbe::setMessages(model, messages);
    settle(300);
    // Found by the id of the message just added. Without a bubble there is nothing to turn the
    // wheel over, and the scene gives a null pixmap.
    MessageBubble *bubble = chat->bubble(messages.last().id);
    if (!bubble)
        return {};
    QScrollBar *bar = chat->transcript()->verticalScrollBar();
    // The bubble's top in the coordinates of the scrolled content, less 40, puts it 40 pixels
    // below the top of the view: a bubble at 1500 scrolls the bar to 1460. The bar itself limits a
    // value outside its range.
    bar->setValue(bubble->mapTo(chat->transcript()->widget(), QPoint(0, 0)).y() - 40);
    settle(300);
    QList<QImage> frames{window->grab().toImage()};
    // Down first, then up by the same three notches, with a frame after each. With the one taken
    // before, that makes three frames, and the first and the last should match.
    for (int direction : {-1, 1}) {
        for (int i = 0; i < 3; ++i) {
            // Sent to the text inside the bubble and not to the transcript, as when the pointer is
            // over the text. This is what shows whether the text view passes the wheel on.
            test::wheelNotch(bubble->textView(), direction);
            settle(60);
        }
        settle(400);
        frames.append(window->grab().toImage());
    }
    return sideBySide(frames);
}

// The transcript given the keyboard by Tab: one stop, outlined.
void transcriptFocused(AppModel &model, ModelHarness &harness, ChatWindowController &controller)
{
    conversation(model, harness, controller);
    // The messages must be laid out before the transcript takes the focus. The reason given is
    // Tab, because a focus that comes by mouse need not draw the outline this scene is about.
    settle(200);
    if (auto *chat = qobject_cast<ChatView *>(controller.view()->screen()))
        chat->transcript()->setFocus(Qt::TabFocusReason);
}

// The keys go where the window's focus is, as typed on the keyboard.
void pressKeys(QWidget *window, std::initializer_list<Qt::Key> keys)
{
    // Without an active window the application has no focus widget, and the keys would not follow
    // the focus. The result of the wait is dropped: the keys are sent even when the window did not
    // become active in time.
    window->activateWindow();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window);
    for (const Qt::Key key : keys) {
        // Looked up again for each key, since a Tab moves the focus and the next key belongs to
        // the new widget. The window itself takes the key when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
        settle();
    }
}

// Focus on a tab button the keyboard reached, another tab's screen showing.
void focusOnATab(AppModel &, ModelHarness &, ChatWindowController &c)
{
    // From Chat the first Tab goes to Tasks and the second to Agents; Space opens Agents, and the
    // last Tab moves on to Memory. The ring and the open tab thus end on different buttons.
    c.view()->sidebar()->tabButton(PanelTab::chat)->button()->setFocus(Qt::TabFocusReason);
    pressKeys(c.panel(), {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Tab});
}

// Focus on the composer's Send, reached by Tab from the field.
void focusOnSend(AppModel &model, ModelHarness &, ChatWindowController &c)
{
    // The text is in the field before the focus moves, so Send has something to send when the
    // keyboard gets to it. The Chat tab must be showing, as the composer is reached through it.
    // There is one more stop between the field and Send, hence two Tabs.
    model.setTypedMessage(u"Open the release notes"_s);
    auto *chat = qobject_cast<ChatView *>(c.view()->screen());
    chat->composer()->textField()->setFocus(Qt::MouseFocusReason);
    pressKeys(c.panel(), {Qt::Key_Tab, Qt::Key_Tab});
}

// The keyboard on the Chat tab's button, then the Settings tab chosen with the mouse: no
// ring stays behind on Chat.
void focusAfterAClick(AppModel &, ModelHarness &, ChatWindowController &c)
{
    // Starts one button further on, so that Chat gets its focus from a real Shift+Tab and shows
    // the ring that the click must then remove.
    c.view()->sidebar()->tabButton(PanelTab::tasks)->button()->setFocus(Qt::TabFocusReason);
    pressKeys(c.panel(), {Qt::Key_Backtab});
    QTest::mouseClick(c.view()->sidebar()->tabButton(PanelTab::settings)->button(), Qt::LeftButton);
    settle();
}

// The Settings tab with the keyboard on its Save, reached by Tab from the API key field.
void focusOnSave(AppModel &, ModelHarness &, ChatWindowController &c)
{
    c.view()->setSelectedTab(PanelTab::settings);
    settle();
    // Looked up after the tab switch has settled, because the field belongs to the Settings
    // screen. If it is not found, the picture shows the tab without a focus ring.
    auto *key = c.view()->screen()->findChild<QLineEdit *>(u"apiKeyField"_s);
    if (!key)
        return;
    QTest::mouseClick(key, Qt::LeftButton);
    pressKeys(c.panel(), {Qt::Key_Tab});
}

// A key pasted with a line break in it, then Save: the refusal in the Keyring row, the key
// still in its field.
void refusedKey(AppModel &, ModelHarness &, ChatWindowController &c)
{
    // Narrowed here and not through the `narrowest` option, which acts after prepare: the scroll
    // to the Keyring row at the end has to be worked out at the final width.
    c.panel()->resize(c.panel()->minimumSizeHint().width(), c.panel()->height());
    c.view()->setSelectedTab(PanelTab::settings);
    settle();
    QWidget *tab = c.view()->screen();
    auto *key = tab->findChild<QLineEdit *>(u"apiKeyField"_s);
    auto *save = tab->findChild<StyledButton *>(u"saveButton"_s);
    auto *row = tab->findChild<HealthRow *>(u"keychainRow"_s);
    // All three are needed for the story of the scene, so they are checked together before
    // anything is typed.
    if (!key || !save || !row)
        return;
    c.panel()->activateWindow();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(c.panel());
    QTest::mouseClick(key, Qt::LeftButton);
    // Pasted from the clipboard with Ctrl+V, the way a person would bring a line break into the
    // field. This replaces whatever the clipboard held before.
    QGuiApplication::clipboard()->setText(u"sk-proj-4f9a77c1\nsk-proj-4f9a77c1"_s);
    QTest::keyClick(key, Qt::Key_V, Qt::ControlModifier);
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    // The refusal may lie below the edge of the narrow window, so the row is scrolled into view,
    // with a margin of 80 pixels above and below it and none at the sides.
    if (auto *area = tab->findChild<QScrollArea *>())
        area->ensureWidgetVisible(row, 0, 80);
}

// A long chat, the transcript given the keyboard by Shift+Tab, then Home; and from there End.
QPixmap transcriptHomeAndEnd(AppModel &model, ChatView *chat, QWidget *window)
{
    ModelProbe::setMessages(model, longConversation());
    settle(400);
    window->activateWindow();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window);
    chat->composer()->textField()->setFocus(Qt::MouseFocusReason);
    // Steps back from the composer's field until the transcript has the focus, so the scene does
    // not depend on how many stops lie between. The limit of 100 presses ends the loop if the
    // transcript cannot be reached.
    for (int i = 0; i < 100 && QApplication::focusWidget() != chat->transcript(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QList<QImage> frames;
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End}) {
        // End is pressed from where Home left the transcript, so the second frame shows the way
        // across the whole chat.
        QTest::keyClick(chat->transcript(), key);
        settle(300);
        frames.append(window->grab().toImage());
    }
    return sideBySide(frames);
}

} // namespace

void untilShownWhole(const AppModel &model, ChatView &chat)
{
    // The model must hold at least one message. The wait is for the last one, which in the scene
    // here is the huge reply.
    const ChatMessage &last = model.messages().last();
    // Gives up after 500 rounds without telling the caller, so a text that is never shown whole
    // leads to a picture of what there is and not to a hang.
    for (int i = 0; i < 500; ++i) {
        // Asked for anew in each round, as the bubble may not exist yet in the first ones.
        // Comparing lengths is enough to know that the text is complete, and spares comparing 50
        // MB each time.
        const MessageBubble *bubble = chat.bubble(last.id);
        if (bubble && bubble->textView()->text().size() == last.content.size())
            break;
        settle(20);
    }
    // And the transcript's move to the new end is over.
    settle(600);
}

const QString &fiftyMegabyteReply()
{
    // Built at the first call and kept until the program ends, so the reference stays valid and
    // later callers pay nothing for it.
    static const QString reply = [] {
        const QString line = u"The tide came in over the sand, wave on wave, and the gulls rose from the rocks. "_s;
        const QString paragraph = line.repeated(24).trimmed() + u"\n"_s;
        // A paragraph is 24 x 81 = 1944 characters, its line break included. 52,428,800 / 1944
        // gives 26,969 whole ones; the one added makes 52,429,680 characters, enough for the cut
        // to exactly 50 x 1024 x 1024. The text is plain ASCII, so that is 50 MB as UTF-8, while
        // QString holds it in twice as much.
        return paragraph.repeated(50 * 1024 * 1024 / paragraph.size() + 1).left(50 * 1024 * 1024).trimmed();
    }();
    return reply;
}

// Lists the scenes without running them: each holds a function, and no model or window is made
// until it is called. Most go through mainWindow; those that need several frames bring their own
// function and start their own window.
QList<Scene> mainWindowScenes()
{
    const ModelHarness::Given returning{.onboardingCompleted = true};
    const ModelHarness::Given asking{.safetyMode = u"Ask before actions"_s};
    const ModelHarness::Given askingReturning{.safetyMode = u"Ask before actions"_s, .onboardingCompleted = true};
    const QSize panels{1100, 820}, inspector{1100, 900};
    // The options are captured by value, because the scene is drawn after this function has
    // returned and its locals are gone.
    const auto scene = [](const QString &name, const QString &description, Window w) {
        return Scene{name, description, [w] { return mainWindow(w); }};
    };
    return {
        scene(u"main-window-empty"_s, u"the main window of a returning user, nothing said yet"_s, {.given = returning}),
        scene(u"main-window-conversation"_s, u"a question with three attachments and a long reply"_s,
              {.given = returning, .prepare = conversation, .scrollToBottom = true}),
        scene(u"main-window-long-chat"_s, u"a conversation of a thousand messages, at its end"_s,
              {.given = returning,
               .prepare = [](AppModel &m, ModelHarness &, ChatWindowController &) {
                   // Messages alone, with the status left as the harness started it; the scroll to
                   // the end comes from mainWindow.
                   ModelProbe::setMessages(m, longConversation());
               },
               .scrollToBottom = true}),
        scene(u"main-window-streaming"_s, u"a reply half-way through its stream at the end of a long chat"_s,
              {.given = returning, .prepare = streamingReply, .scrollToBottom = true}),
        Scene{u"main-window-streaming-frames"_s,
              u"a reply streaming in, as the screen shows it at four moments and done, light and dark"_s,
              streamingFrames},
        Scene{u"main-window-huge-reply"_s,
              u"a 50 MB reply at the end of a chat: at its start, at its end, and at its end in the narrowest window"_s,
              [] { return onTheChat(hugeReplyInTheMainWindow); }},
        Scene{u"main-window-bubble-after-wheel"_s,
              u"a long reply from its top, after three wheel notches down over it, and after three back up"_s,
              [] { return onTheChat(bubbleAfterAWheelTurn); }},
        scene(u"main-window-transcript-focused"_s, u"the transcript given the keyboard by Tab, outlined"_s,
              {.given = returning, .prepare = transcriptFocused, .scrollToBottom = true}),
        scene(u"main-window-chat-after-tab-switch"_s,
              u"a long chat read half-way back, after the Tasks tab and back"_s,
              {.given = returning, .prepare = afterTabSwitch}),
        scene(u"main-window-attachments"_s, u"files waiting in the composer's tray while listening"_s,
              {.given = returning, .prepare = pendingAttachments}),
        scene(u"main-window-failed"_s, u"after a request that could not reach the provider, in Live Talk"_s,
              {.given = returning, .prepare = failedRequest}),
        scene(u"main-window-focus-tab"_s, u"the keyboard's ring on the Memory tab's button, Agents shown by Space"_s,
              {.given = returning, .prepare = focusOnATab}),
        scene(u"main-window-focus-send"_s, u"the keyboard's ring on the composer's Send, reached by Tab"_s,
              {.given = returning, .prepare = focusOnSend}),
        scene(u"main-window-focus-after-click"_s,
              u"the keyboard on the Chat tab's button, then Settings clicked: no ring left anywhere"_s,
              {.given = returning, .prepare = focusAfterAClick}),
        scene(u"main-window-focus-save"_s, u"the keyboard's ring on the Settings tab's Save, reached by Tab"_s,
              {.given = returning, .prepare = focusOnSave}),
        scene(u"main-window-key-refused"_s,
              u"a key pasted with a line break, refused at Save, in the narrowest window"_s,
              {.given = returning, .prepare = refusedKey}),
        Scene{u"main-window-transcript-home-end"_s,
              u"a long chat's transcript after Home, then after End, the keyboard on it"_s,
              [] { return onTheChat(transcriptHomeAndEnd); }},
        scene(u"main-window-settings-tab"_s, u"the Settings tab in the main window"_s,
              {.given = returning,
               .prepare = [](AppModel &, ModelHarness &, ChatWindowController &c) {
                   // The switch needs no wait of its own, since mainWindow settles after prepare
                   // and before the grab.
                   c.view()->setSelectedTab(PanelTab::settings);
               }}),
        scene(u"chat-first-run"_s, u"the chat tab on a first launch: welcome and setup cards"_s,
              {.size = panels, .given = asking}),
        scene(u"chat-first-run-narrow"_s, u"the first launch at the narrowest window"_s,
              {.size = panels, .given = asking, .narrowest = true}),
        scene(u"chat-locked-keyring"_s, u"the first launch with a saved key in a keyring left locked"_s,
              {.size = panels,
               .given = {.providerKey = u"sk-saved"_s, .safetyMode = u"Ask before actions"_s,
                         .keyring = test::FakeSecretStore::State::locked}}),
        scene(u"chat-skills-narrowest"_s, u"the quick skills at the narrowest window, a long chat scrolling beside them"_s,
              {.size = panels,
               .given = returning,
               .prepare =
                   [](AppModel &m, ModelHarness &, ChatWindowController &) {
                       // Twelve short messages, enough to fill the transcript beside the skills
                       // once the window is at its narrowest. The narrowing comes after this
                       // function, so the bubbles are already there when the least width is asked
                       // for.
                       QList<ChatMessage> messages;
                       for (int i = 1; i <= 12; ++i)
                           messages.append(message(ChatMessage::Role::assistant,
                                                   u"Step "_s + QString::number(i) + u" of the plan is done."_s));
                       ModelProbe::setMessages(m, messages);
                   },
               .narrowest = true}),
        scene(u"chat-waiting-for-confirmation"_s, u"a plan waiting for Confirm or Cancel"_s,
              {.size = panels, .given = asking, .prepare = waitingForConfirmation, .scrollToBottom = true}),
        scene(u"chat-running-task"_s, u"a confirmed task running its steps"_s,
              {.size = panels, .given = asking, .prepare = runningTask, .scrollToBottom = true}),
        scene(u"chat-browser-results"_s, u"seven browser results to pick from"_s,
              {.size = panels, .given = asking, .prepare = browserResults, .scrollToBottom = true}),
        scene(u"chat-tasks-tab"_s, u"the Tasks tab with a running task's timeline"_s,
              {.size = panels, .given = asking, .prepare = tasksTabWithTimeline}),
        scene(u"inspector-first-run"_s, u"the inspector column on a first launch"_s, {.size = inspector}),
        scene(u"inspector-waiting-for-confirmation"_s, u"the inspector while a plan waits for confirmation"_s,
              {.size = inspector, .given = askingReturning, .prepare = inspectorWaiting}),
        scene(u"inspector-running"_s, u"the inspector while a task runs its steps"_s,
              {.size = inspector, .given = askingReturning, .prepare = inspectorRunning}),
    };
}

} // namespace tavro::screens
