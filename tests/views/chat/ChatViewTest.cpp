/*
 * Tests of the chat view: the composer, the transcript with its bubbles and scrolling, streamed
 * replies, file drops, and the looks of single bubbles and chips. Most tests change the model,
 * through ModelProbe, TaskProbe or a local HTTP server, then read what the widgets show; clicks
 * and keys are checked by the call names a recording object keeps. Animations move only when a
 * test steps them, so a scroll can be looked at half way. The order is to change the model, let
 * posted events build and lay out bubbles, step the animation, and then read positions. Long
 * transcripts hold bubbles just for rows near the visible part, so a lookup by message id can give
 * null.
 */
#include "views/MainWindowFixture.h"
#include "views/OnScreen.h"
#include "views/WheelNotch.h"
#include "views/chat/StreamFeed.h"

#include "support/TempFolders.h"
#include "views/chat/ManualAnimations.h"
#include "views/components/AttachmentChip.h"
#include "views/components/DroppedFiles.h"
#include "views/components/ChatBarInputField.h"
#include "views/chat/ChatView.h"
#include "views/chat/Composer.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/chat/MessageBubble.h"
#include "core/TextUtils.h"
#include "views/chat/TranscriptList.h"
#include "views/components/RoundedPanel.h"
#include "views/components/StyledButton.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

// A conversation of `count` messages, the user's short and the answers of a few lines.
QList<ChatMessage> conversation(int count)
{
    // Even indexes are the user's and odd ones the assistant's, so an even count ends with an
    // answer. The phrase is repeated 4 times for the user and 12 + i % 40 times for the assistant:
    // 13 times at i = 1, 51 times at i = 39. Rows therefore differ in height, and a position
    // worked out from one fixed row height would be wrong.
    QList<ChatMessage> messages;
    for (int i = 0; i < count; ++i) {
        QString text = u"Message %1."_s.arg(i);
        for (int words = 0; words < (i % 2 ? 12 + i % 40 : 4); ++words)
            text += u" The assistant summarised the notes"_s;
        messages.append(ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user, text,
                                          QDateTime::currentDateTimeUtc()));
    }
    return messages;
}

// Fixture with a shown ChatView over the model, actions and harness it inherits. Its helpers turn
// widget geometry into numbers that tests compare with the scroll bar, and settle() brings the
// view to rest between steps.
class ChatViewTest : public MainWindowTest {
protected:
    // The view gets a real size and is laid out before a test body runs, since viewport height,
    // scroll range and the choice of bubbles to build depend on it.
    ChatViewTest()
    {
        view.resize(700, 640);
        view.show();
        QApplication::processEvents();
    }
    ChatComposer *composer() { return view.composer(); }
    QScrollBar *scrollBar() { return view.transcript()->verticalScrollBar(); }
    int viewportHeight() { return view.transcript()->viewport()->height(); }
    // What the transcript shows, in the message list's coordinates.
    QRect visible()
    {
        // Mapping the viewport's origin into the list gives how far the list has been scrolled.
        // The top can be negative at the very start, where the transcript's padding shows above
        // the list, so a caller that walks rows must clamp it to 0.
        QWidget *viewport = view.transcript()->viewport();
        return {view.transcriptList()->mapFrom(viewport, QPoint(0, 0)), viewport->size()};
    }
    // The built bubbles, in the messages' order.
    QList<MessageBubble *> built()
    {
        QList<MessageBubble *> bubbles;
        // The order names the messages, built or not; bubble() gives null for one without a
        // widget, and those are skipped here.
        for (const QUuid &id : view.bubbleOrder())
            if (MessageBubble *b = view.bubble(id))
                bubbles.append(b);
        return bubbles;
    }
    // Where the scroll to a message ends: its bottom edge, and the transcript's padding,
    // at the bottom of the visible part.
    int scrollEnd(const QUuid &id)
    {
        MessageBubble *b = view.bubble(id);
        // The position is taken in the scrolled widget, not the viewport, so it is the same
        // wherever the scroll bar stands. With a bubble's bottom at 5000 and a viewport of 500,
        // the end is 5000 + 16 - 500 = 4516, then held within the bar's range. The message must be
        // built and laid out, as its bubble is used without a null check.
        const int bottom = b->mapTo(view.transcript()->widget(), QPoint(0, b->height())).y() + 16;
        return std::clamp(bottom - viewportHeight(), scrollBar()->minimum(), scrollBar()->maximum());
    }
    void settle()
    {
        // One step of the full duration finishes a running move. Deferred deletions are then sent
        // by hand, because processEvents() does not deliver them, and without that a dropped
        // bubble would still be alive when a test looks for it. The last call handles what the
        // first two posted.
        animations.step(TranscriptList::scrollDuration);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // Declared before the view, so it is in place while the view is constructed and outlives it on
    // the way down. Moving it below would let the view start without it.
    ManualAnimations animations;
    ChatView view{model, actions, harness.workspace};
};

// The text goes both ways: typing writes the model, and a change of the model rewrites the field.
// Shift+Return must add a line and send nothing, while plain Return sends and leaves the text as
// it was; the recording actions do not clear it.
TEST_F(ChatViewTest, ReturnSendsAndShiftReturnBreaksTheLine)
{
    ChatBarInputField *field = composer()->textField();
    field->setFocus();
    QTest::keyClicks(field, u"open"_s);
    EXPECT_EQ(model.typedMessage(), u"open"_s) << "the field writes the model's text as the user types";
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, u"files"_s);
    EXPECT_EQ(model.typedMessage(), u"open\nfiles"_s);
    EXPECT_TRUE(actions.calls.isEmpty());

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(actions.calls, QStringList{u"sendTypedMessage"_s});
    EXPECT_EQ(model.typedMessage(), u"open\nfiles"_s) << "Return itself adds no line";

    model.setTypedMessage(u"from the microphone"_s);
    EXPECT_EQ(field->toPlainText(), u"from the microphone"_s);
}

TEST_F(ChatViewTest, ButtonsCallTheirOperationsAndNoneIsDisabled)
{
    ChatBarInputField *field = composer()->textField();
    EXPECT_EQ(field->placeholderText(), u"Ask Tavro Agent..."_s);
    const struct {
        ComposerRoundButton *button;
        QString help;
        QString call;
    } cases[] = {
        {composer()->attachButton(), u"Attach photos, videos, or files"_s, u"chooseAttachments"_s},
        {composer()->captureButton(), u"Capture the current screen"_s, u"captureScreenAttachment"_s},
        {composer()->sendButton(), u"Send"_s, u"sendTypedMessage"_s},
        {composer()->dictateButton(), u"Dictate"_s, u"startListening"_s},
    };
    for (const auto &c : cases) {
        // Cleared before each click, so the comparison with a list of one proves that the button
        // made exactly one call, and that call alone.
        actions.calls.clear();
        EXPECT_TRUE(c.button->isEnabled());
        EXPECT_EQ(c.button->toolTip(), c.help);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(actions.calls, QStringList{c.call}) << c.help.toStdString();
    }
    actions.calls.clear();
    QTest::mouseClick(composer()->pauseButton(), Qt::LeftButton);
    EXPECT_EQ(actions.calls, QStringList{u"pauseTask"_s});
}

TEST_F(ChatViewTest, DictateSendsWhatWasHeardWhileListening)
{
    ComposerRoundButton *dictate = composer()->dictateButton();
    // A field takes the keyboard focus only in the active window, so the window is activated
    // before setFocus() and the key presses that follow.
    QApplication::setActiveWindow(&view);
    composer()->textField()->setFocus();
    ModelProbe::setListening(model, true);
    EXPECT_EQ(dictate->symbol(), u"paperplane.fill"_s);
    EXPECT_EQ(dictate->fill(), ViewColor(NamedColor::green));
    EXPECT_EQ(dictate->toolTip(), u"Send voice"_s);
    QTest::keyClick(composer()->textField(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(actions.calls, QStringList{u"stopListeningAndSend"_s});

    // The recorded calls are not cleared between the two halves. The second comparison therefore
    // holds both names in order, and would also catch a stray call made by the change of state
    // itself.
    ModelProbe::setListening(model, false);
    EXPECT_EQ(dictate->symbol(), u"mic.fill"_s);
    EXPECT_EQ(dictate->toolTip(), u"Dictate"_s);
    QTest::keyClick(composer()->textField(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(actions.calls, (QStringList{u"stopListeningAndSend"_s, u"startListening"_s}));
}

TEST_F(ChatViewTest, LiveTalkButtonAndStatusRowFollowTheModel)
{
    StyledButton *live = composer()->liveTalkButton();
    EXPECT_EQ(live->text(), u"Live Talk"_s);
    EXPECT_EQ(live->symbol(), u"waveform"_s);
    EXPECT_EQ(composer()->safetyLabel()->text(), toText(model.safetyMode()));
    EXPECT_EQ(composer()->voiceLabel()->text(), u"Voice ready"_s);
    QTest::mouseClick(live, Qt::LeftButton);

    // The first click was only recorded, so the test sets the mode itself. The button chooses
    // between start and stop by the model's state, not by how often it was clicked.
    ModelProbe::setConversationMode(model, true);
    ModelProbe::setVoiceTurnState(model, VoiceTurnState::speaking);
    ModelProbe::setSafetyModeField(model, SafetyMode::askBeforeActions);
    EXPECT_EQ(live->text(), u"Stop Talk"_s);
    EXPECT_EQ(live->symbol(), u"stop.fill"_s);
    EXPECT_EQ(composer()->voiceLabel()->text(), u"Speaking..."_s);
    EXPECT_EQ(composer()->voiceLabel()->label()->textColor(), ViewColor(ColorRole::accent));
    EXPECT_EQ(composer()->safetyLabel()->text(), u"Ask before actions"_s);
    QTest::mouseClick(live, Qt::LeftButton);
    EXPECT_EQ(actions.calls, (QStringList{u"startConversationMode"_s, u"stopConversationMode"_s}));
}

TEST_F(ChatViewTest, TrayShowsPendingAttachmentsAndRemovesOne)
{
    PendingAttachmentTray *tray = composer()->tray();
    EXPECT_TRUE(tray->isHidden()) << "no empty row without attachments";
    const ChatAttachment a = attachment(u"a.png"_s, ChatAttachment::Kind::photo, 2000);
    const ChatAttachment b = attachment(u"b.pdf"_s, ChatAttachment::Kind::document, 3000);
    const ChatAttachment c = attachment(u"c.mov"_s, ChatAttachment::Kind::video, 4000);
    // Setting the list on the model is enough to fill the tray and show it; chips are then found
    // by attachment id, not by position.
    ModelProbe::setPendingAttachments(model, {a, b, c});
    EXPECT_FALSE(tray->isHidden());
    ASSERT_EQ(tray->chipCount(), 3);
    AttachmentChip *chipB = tray->chip(b.id);
    ASSERT_NE(chipB->removeButton(), nullptr);
    EXPECT_EQ(chipB->removeButton()->toolTip(), u"Remove attachment"_s);

    QTest::mouseClick(tray->chip(a.id), Qt::LeftButton);
    EXPECT_EQ(harness.workspace.revealedFiles, QStringList{u"/home/user/a.png"_s});

    // Removal acts on the model, and the tray follows it: b goes, and a and c keep their order.
    // The revealed list still has the single entry from the click on a, so the button's click did
    // not also count as a click on its chip.
    QTest::mouseClick(chipB->removeButton(), Qt::LeftButton);
    EXPECT_EQ(model.pendingAttachments(), (QList<ChatAttachment>{a, c}));
    EXPECT_EQ(tray->chipCount(), 2);
    EXPECT_EQ(harness.workspace.revealedFiles.size(), 1) << "the remove button does not reveal";

    ModelProbe::setPendingAttachments(model, {});
    EXPECT_TRUE(tray->isHidden());
}

TEST_F(ChatViewTest, TranscriptKeepsOneBubblePerMessage)
{
    ChatMessage user = message(ChatMessage::Role::user, u"What is on my screen?"_s);
    ChatMessage reply = message(ChatMessage::Role::assistant, u"Let"_s);
    ModelProbe::setMessages(model, {user});
    ASSERT_EQ(view.bubbleOrder(), QList<QUuid>{user.id});
    // A QPointer becomes null when its widget is deleted, so later comparisons tell a kept bubble
    // from one rebuilt for the same message.
    QPointer<MessageBubble> first = view.bubble(user.id);
    ASSERT_TRUE(first);
    // scrollCount() adds up over the view's life. From here it goes to 2 for the added reply,
    // stays at 2 through the tokens and the rewrite, reaches 3 for the removal and stays there
    // when the list is emptied.
    EXPECT_EQ(view.scrollCount(), 1);

    // A message added: one new bubble, the old one stays, and the view scrolls to it.
    ModelProbe::setMessages(model, {user, reply});
    EXPECT_EQ(view.bubbleOrder(), (QList<QUuid>{user.id, reply.id}));
    EXPECT_EQ(view.bubble(user.id), first.data());
    EXPECT_EQ(view.lastScrollTarget(), reply.id);
    EXPECT_EQ(view.scrollCount(), 2);
    settle();
    ASSERT_NE(view.bubble(reply.id), nullptr);

    // The list published anew with a longer text: that bubble changes, at once, and
    // nothing scrolls.
    QPointer<MessageBubble> last = view.bubble(reply.id);
    // No events are processed between these changes and the checks below, so the bubble's text has
    // to be updated within the model's change signal for a short text like this.
    for (const QString &token : {u" me"_s, u" look"_s, u"."_s}) {
        reply.content += token;
        ModelProbe::setMessages(model, {user, reply});
    }
    EXPECT_EQ(view.bubble(reply.id), last.data());
    EXPECT_EQ(last->textView()->text(), u"Let me look."_s);
    EXPECT_EQ(first->textView()->text(), u"What is on my screen?"_s);
    EXPECT_EQ(view.scrollCount(), 2);

    // A message replaced under its id (a reply rewritten whole) updates in place.
    reply.content = u"Something else entirely"_s;
    ModelProbe::setMessages(model, {user, reply});
    EXPECT_EQ(view.bubble(reply.id), last.data());
    EXPECT_EQ(last->textView()->text(), u"Something else entirely"_s);

    // Removing one scrolls to the new last; an empty transcript does not scroll.
    ModelProbe::setMessages(model, {user});
    EXPECT_EQ(view.lastScrollTarget(), user.id);
    EXPECT_EQ(view.scrollCount(), 3);
    ModelProbe::setMessages(model, {});
    EXPECT_EQ(view.scrollCount(), 3);
    EXPECT_TRUE(view.bubbleOrder().isEmpty());
}

TEST_F(ChatViewTest, ANewMessageScrollsIntoViewWithAnEaseOut)
{
    ModelProbe::setMessages(model, conversation(40));
    settle();
    // The id is kept because this message becomes the last one again when the added one is removed
    // further down.
    const QUuid last = model.messages().last().id;
    settle();
    EXPECT_EQ(scrollBar()->value(), scrollEnd(last)) << "the transcript opens at its last message";

    const int from = scrollBar()->value();
    // Long enough to wrap over several lines, so that the new end lies clearly beyond the old one
    // and half of the distance can be told from the whole.
    const ChatMessage added = message(ChatMessage::Role::user, u"And one more question, a long one: "_s.repeated(6));
    ModelProbe::appendMessage(model, added);
    // Events are processed without stepping the animation: the new bubble gets built and laid out,
    // which scrollEnd() needs, while the scroll is still at its start.
    QApplication::processEvents();
    ASSERT_NE(view.bubble(added.id), nullptr);
    const int end = scrollEnd(added.id);
    ASSERT_GT(end, from);
    // Half the time takes it more than half the way, and the whole time all of it.
    animations.step(TranscriptList::scrollDuration / 2);
    // This tells an ease-out from an even move. From 1000 to 1100, an even move would stand at
    // 1050 after half the time and fail; an ease-out is past 1050 and still short of 1100.
    EXPECT_GT(scrollBar()->value() - from, (end - from) / 2);
    EXPECT_LT(scrollBar()->value(), end);
    animations.step(TranscriptList::scrollDuration / 2);
    EXPECT_EQ(scrollBar()->value(), end);

    // A change inside a message keeps the count, and the position.
    ModelProbe::attachToLatestUserMessage(model, attachment(u"notes.txt"_s, ChatAttachment::Kind::file, 1200));
    settle();
    EXPECT_EQ(view.scrollCount(), 3);
    EXPECT_EQ(scrollBar()->value(), end);

    // One fewer: to the message that is last now.
    QList<ChatMessage> fewer = model.messages();
    // Taking off the added message changes the count, and it is a change of count that scrolls,
    // downward or upward. The target is then the id saved at the start.
    fewer.removeLast();
    ModelProbe::setMessages(model, fewer);
    settle();
    EXPECT_EQ(view.lastScrollTarget(), last);
    EXPECT_EQ(scrollBar()->value(), scrollEnd(last));
}

TEST_F(ChatViewTest, ALongTranscriptBuildsOnlyTheBubblesNearWhatShows)
{
    ModelProbe::setMessages(model, conversation(1000));
    settle();
    ASSERT_EQ(view.bubbleOrder().size(), 1000);
    const QRect shown = visible();
    // The bound is twice the build margin, in viewport heights, on each side. It is looser than
    // the margin itself, so it checks that bubbles stay near the visible part without fixing the
    // exact edge at which they are built.
    const int reach = int(2 * TranscriptList::buildMargin * viewportHeight());
    const QList<MessageBubble *> bubbles = built();
    ASSERT_FALSE(bubbles.isEmpty());
    for (MessageBubble *b : bubbles)
        EXPECT_TRUE(b->geometry().intersects(shown.adjusted(0, -reach, 0, reach))) << b->message().content.toStdString();
    EXPECT_EQ(bubbles.last(), view.bubble(model.messages().last().id));
    // Nothing that shows is left out.
    for (int y = std::max(0, shown.top()); y <= std::min(shown.bottom(), view.transcriptList()->height() - 1); y += 4) {
        // Each box is widened by the row spacing above and below, so the gap between two
        // neighbours counts as covered. The test point has x = 0, which works for both roles
        // because a bubble widget spans the whole row even where its box is drawn at the right.
        const bool covered = std::any_of(bubbles.begin(), bubbles.end(), [y](MessageBubble *b) {
            return b->geometry().adjusted(0, -TranscriptList::spacing, 0, TranscriptList::spacing).contains(0, y);
        });
        EXPECT_TRUE(covered) << "nothing built at " << y;
    }

    // Scrolled to the start, the bubbles there are built and those at the end go.
    const QUuid lastID = model.messages().last().id;
    // Jumping from the end to the start leaves no overlap between the two built ranges, so the
    // last message's bubble has to be gone after settle(), not just hidden.
    scrollBar()->setValue(0);
    settle();
    ASSERT_NE(view.bubble(model.messages().first().id), nullptr);
    EXPECT_EQ(view.bubble(lastID), nullptr);
    for (MessageBubble *b : built())
        EXPECT_TRUE(b->geometry().intersects(visible().adjusted(0, -reach, 0, reach)));
}

TEST_F(ChatViewTest, AppendingToALongTranscriptBuildsOneBubble)
{
    ModelProbe::setMessages(model, conversation(1000));
    settle();
    // Two records of the same bubbles: the guarded pointers show whether an old one was destroyed,
    // and the plain set tells which of the later ones are new.
    QList<QPointer<MessageBubble>> before;
    QSet<MessageBubble *> known;
    for (MessageBubble *b : built()) {
        before.append(b);
        known.insert(b);
    }
    const ChatMessage added = message(ChatMessage::Role::user, u"One more question"_s);
    ModelProbe::appendMessage(model, added);
    // Only events are processed here, not the animation. The transcript has not moved yet, so the
    // earlier bubbles are still in reach and none may be dropped or replaced.
    QApplication::processEvents();
    QList<MessageBubble *> made;
    for (MessageBubble *b : built())
        if (!known.contains(b))
            made.append(b);
    ASSERT_NE(view.bubble(added.id), nullptr);
    EXPECT_EQ(made, QList<MessageBubble *>{view.bubble(added.id)});
    for (const QPointer<MessageBubble> &b : before) {
        ASSERT_TRUE(b) << "a bubble was rebuilt";
        EXPECT_EQ(view.bubble(b->message().id), b.data());
    }
    settle();
    EXPECT_EQ(scrollBar()->value(), scrollEnd(added.id));
}

TEST_F(ChatViewTest, ScrollsToAMessageThatIsNotBuilt)
{
    ModelProbe::setMessages(model, conversation(1000));
    settle();
    // Message 10 is far from the end, where the transcript rests, so it has no bubble. The scroll
    // cannot read its position from a widget and must first build the row or work out where it
    // lies.
    const QUuid early = model.messages()[10].id;
    ASSERT_EQ(view.bubble(early), nullptr);
    view.scrollToMessage(early);
    QApplication::processEvents();
    settle();
    EXPECT_EQ(view.lastScrollTarget(), early);
    ASSERT_NE(view.bubble(early), nullptr);
    EXPECT_EQ(scrollBar()->value(), scrollEnd(early));
    const QRect box = view.bubble(early)->geometry();
    // QRect::bottom() is the last row inside the box, hence the + 1 on both sides. A box with top
    // 300 and height 50 ends at 350, and the visible part must end at 366, past the 16 of padding.
    // This holds only while the scroll is not cut off at 0, which message 10 is far enough down to
    // ensure.
    EXPECT_EQ(box.bottom() + 1 + 16, visible().bottom() + 1) << "its bottom edge meets the bottom of what shows";
}

// Tab from the transcript goes on to the composer and round again, never into a bubble
// (the transcript is one stop); a bubble reads to a screen reader as its sender and the
// start of its text.
TEST_F(ChatViewTest, TheTranscriptIsOneTabStopAndBubblesSayWhoSpoke)
{
    ModelProbe::setMessages(model, conversation(1000));
    settle();
    // Bubbles built above those there were, as a person scrolls back.
    scrollBar()->setValue(scrollBar()->value() - 3 * viewportHeight());
    settle();
    const QList<MessageBubble *> bubbles = built();
    // More than two are needed so that a bubble other than the chosen one can be picked below.
    ASSERT_GT(bubbles.size(), 2);
    QApplication::setActiveWindow(&view);
    view.transcript()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), view.transcript());
    QTest::keyClick(view.transcript(), Qt::Key_Tab);
    EXPECT_TRUE(composer()->isAncestorOf(QApplication::focusWidget())) << "Tab goes on to the composer";
    // Round the chain of Tab stops: the transcript once, and nothing inside a bubble.
    QList<QWidget *> stops;
    // The focus chain is a ring, so the walk starts after the transcript and ends on coming back
    // to it. Widgets that do not take Tab, are hidden within the view or lie outside it are left
    // out, as Tab would not stop there.
    for (QWidget *w = view.transcript()->nextInFocusChain(); w != view.transcript(); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&view) && view.isAncestorOf(w))
            stops.append(w);
    for (QWidget *stop : std::as_const(stops))
        for (MessageBubble *b : bubbles)
            EXPECT_FALSE(b->isAncestorOf(stop)) << "Tab reaches a bubble: " << stop->metaObject()->className();
    // The transcript's viewport is a widget of its own; were it a stop too, a person would have to
    // press Tab twice to get past the transcript.
    EXPECT_FALSE(stops.contains(view.transcript()->viewport()));
    for (MessageBubble *b : bubbles) {
        EXPECT_EQ(b->textView()->focusPolicy(), Qt::ClickFocus) << "taken by a click, to copy what it selects";
        const QString expected = b->roleLabel()->text() + u": "_s + text::capped(b->message().content, 200);
        EXPECT_EQ(b->accessibleName(), expected);
    }

    // A selection copies, and its bubble stays when scrolled far away; others go.
    MessageBubble *chosen = nullptr;
    // The loop runs on after a match, so the chosen bubble is the lowest one that shows.
    for (MessageBubble *b : bubbles)
        if (b->geometry().intersects(visible()))
            chosen = b;
    ASSERT_NE(chosen, nullptr);
    const QUuid chosenID = chosen->message().id;
    QPointer<MessageBubble> kept = chosen;
    chosen->textView()->selectAll();
    chosen->textView()->copy();
    ASSERT_TRUE(chosen->textView()->hasSelection());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), chosen->message().content);
    // Another built bubble, to prove that staying alive comes from the selection. Its id is read
    // now, since the bubble itself is expected to be deleted by the scroll below.
    const QUuid neighbour = bubbles.first() == chosen ? bubbles.last()->message().id : bubbles.first()->message().id;
    scrollBar()->setValue(0);
    settle();
    ASSERT_TRUE(kept);
    EXPECT_EQ(view.bubble(chosenID), kept.data());
    EXPECT_TRUE(kept->textView()->hasSelection());
    EXPECT_EQ(view.bubble(neighbour), nullptr);
}

// A model whose provider is the local server, answering in the chat alone.
class StreamedReplyTest : public ::testing::Test {
protected:
    // Starting the harness gives the model, set up with a provider whose address is the harness's
    // own server. Requests sent by the tests below are answered by what they put in that server's
    // queue.
    StreamedReplyTest()
        : model(harness.start({.providerKey = u"sk-local-test"_s,
                               .providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                                       harness.server.baseAddress(u"/v1/"_s)},
                               .safetyMode = u"Chat only"_s,
                               .onboardingCompleted = true}))
    {
        view.resize(700, 640);
        view.show();
        QApplication::processEvents();
    }

    // One server-sent event holding a piece of a reply: the word data, a line of compact JSON, and
    // the blank line that ends the event. The text sits in choices[0].delta.content, the shape of
    // a streamed chat completion.
    static QByteArray event(const QString &content)
    {
        const QJsonObject choice{{u"index"_s, 0}, {u"delta"_s, QJsonObject{{u"content"_s, content}}}};
        return "data: " + QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact) +
               "\n\n";
    }
    static QStringList tokens()
    {
        QStringList words{u"Once"_s};
        // 121 pieces in all: the first word and 120 more, where i = 14, 29 and so on up to 119 are
        // line breaks. The last piece is thus a line break, which is why the finished reply is
        // compared with the joined pieces after trimming.
        for (int i = 0; i < 120; ++i)
            words.append(i % 15 == 14 ? u"\n"_s : u" wave"_s + QString::number(i));
        return words;
    }
    // Asks, and serves the events until the answer is complete.
    void ask()
    {
        model.setTypedMessage(u"Tell me a story about the sea"_s);
        model.sendTypedMessage();
        ASSERT_TRUE(QTest::qWaitFor([this] { return model.status() == AppStatus::completed; }, 20000));
    }
    // Asks with `chunks` served slowly, until the reply's first words show.
    void askUntilTheReplyStarts(const QList<QByteArray> &chunks)
    {
        harness.server.enqueue(LocalHttpServer::chunked(200, chunks, 2, {{"Content-Type", "text/event-stream"}}));
        // The present count and the question about to be added. With 30 messages this is 31, and
        // the wait ends at 32, when the reply has its own message. Waiting for any growth would
        // stop at the question.
        const qsizetype asked = model.messages().size() + 1;
        model.setTypedMessage(u"Tell me a story about the sea"_s);
        model.sendTypedMessage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.messages().size() > asked; }, 20000));
    }

    // The order of these members matters: the model is a reference obtained by starting the
    // harness, and the view is built from the model, the actions and the harness's workspace. Each
    // must come after what it uses.
    ModelHarness harness;
    AppModel &model;
    RecordingActions actions;
    ManualAnimations animations;
    ChatView view{model, actions, harness.workspace};
};

TEST_F(StreamedReplyTest, TokensGrowOneBubbleAndShowTogetherWithinAFrame)
{
    ModelProbe::setMessages(model, conversation(30));
    animations.step(TranscriptList::scrollDuration);
    // Tells two failures apart: a null pointer means that the bubble was rebuilt, a count above
    // zero that its text was set again. The spy is held through a shared pointer because it cannot
    // be copied into the list itself.
    struct Watched {
        QPointer<MessageBubble> bubble;
        std::shared_ptr<QSignalSpy> edits;
    };
    QList<Watched> earlier;
    for (const QUuid &id : view.bubbleOrder())
        if (MessageBubble *b = view.bubble(id))
            earlier.append({b, std::make_shared<QSignalSpy>(b->textView(), &BubbleText::textChanged)});
    ASSERT_FALSE(earlier.isEmpty());

    // Every event at once, as a fast stream reads.
    QByteArray body;
    for (const QString &t : tokens())
        body += event(t);
    harness.server.enqueue(LocalHttpServer::body(200, body + "data: [DONE]\n\n", {{"Content-Type", "text/event-stream"}}));
    QSet<MessageBubble *> replyBubbles;
    QStringList shown;
    const qsizetype asked = model.messages().size() + 1;
    // Qt runs slots in the order of connection, so this one comes after those the view connected
    // when it was built and sees the bubbles as they left them. The test on the count skips
    // changes made before the reply has a message.
    QObject::connect(&model, &AppModel::changed, &view, [&](AppModel::Field field) {
        if (field != AppModel::Field::messages || model.messages().size() <= asked)
            return;
        MessageBubble *b = view.bubble(model.messages().last().id);
        // A null is put into the set too. If the reply had no bubble at some of the changes, the
        // set would hold two entries and the check for one would fail.
        replyBubbles.insert(b);
        // Records a text only when it differs from the last one recorded, so the list's length is
        // the number of distinct states seen, to be compared with the 121 pieces sent.
        if (b && (shown.isEmpty() || shown.last() != b->textView()->text()))
            shown.append(b->textView()->text());
    });
    const int scrolls = view.scrollCount();
    ask();

    const ChatMessage &reply = model.messages().last();
    EXPECT_EQ(reply.content, tokens().join(QString()).trimmed());
    EXPECT_EQ(replyBubbles.size(), 1) << "one bubble for the whole reply";
    ASSERT_NE(view.bubble(reply.id), nullptr);
    EXPECT_EQ(view.bubble(reply.id)->textView()->text(), reply.content);
    EXPECT_LT(shown.size(), tokens().size()) << "tokens within one frame show together";
    EXPECT_EQ(view.scrollCount(), scrolls + 2) << "the question and the reply scroll; the tokens do not";
    for (const Watched &w : earlier) {
        ASSERT_TRUE(w.bubble) << "an earlier bubble was rebuilt";
        EXPECT_EQ(w.edits->count(), 0) << "an earlier bubble changed: " << w.bubble->message().content.toStdString();
    }
}

TEST_F(StreamedReplyTest, AGrowingReplyKeepsTheScrollPosition)
{
    ModelProbe::setMessages(model, conversation(30));
    animations.step(TranscriptList::scrollDuration);
    // The first words, then the rest a little later, each after the reply has shown.
    QList<QByteArray> chunks{event(u"Once"_s)};
    // The first piece is already in the list, so the rest are taken from index 1 on; together they
    // make the same reply as in the test above, only spread over time.
    for (const QString &t : tokens().mid(1))
        chunks.append(event(t));
    chunks.append("data: [DONE]\n\n");
    askUntilTheReplyStarts(chunks);
    // A failed ASSERT inside askUntilTheReplyStarts() leaves only that helper. Without this check
    // the test would go on and read a reply that may not exist.
    if (HasFatalFailure())
        return;
    // Finishes the move to the reply's first words before the position is noted, so that a later
    // difference could come only from the tokens.
    animations.step(TranscriptList::scrollDuration);
    const int position = view.transcript()->verticalScrollBar()->value();
    const int heightBefore = view.transcriptList()->height();
    ASSERT_TRUE(QTest::qWaitFor([this] { return model.status() == AppStatus::completed; }, 20000));
    // Animations stand still unless stepped. A scroll wrongly started by a token would leave the
    // bar unmoved until now, and this step brings it to light before the comparison.
    animations.step(TranscriptList::scrollDuration);
    EXPECT_GT(view.transcriptList()->height(), heightBefore) << "the reply grew";
    EXPECT_EQ(view.transcript()->verticalScrollBar()->value(), position);
}

// What a bubble shows is what a bubble built afresh for its message shows at its size:
// its text never moves inside it.
std::string asAFreshBubble(MessageBubble &bubble)
{
    // The second bubble takes the first one's message, palette and size, since a difference in any
    // of them would change the picture. The result is an empty string when both pictures agree,
    // and otherwise a text saying how they differ.
    MessageBubble fresh(bubble.message());
    fresh.setPalette(bubble.palette());
    fresh.resize(bubble.size());
    return pictureDifference(bubble.grab().toImage(), fresh.grab().toImage());
}

// A reply of `lines` lines, a paragraph every few.
QString longReply(int lines)
{
    QString text = u"Here is the whole story."_s;
    for (int i = 0; i < lines; ++i)
        text += (i % 4 == 3 ? u"\n"_s : u" "_s) + u"Line %1 of the story, and the waves came in over the sand."_s.arg(i);
    return text;
}

// A wheel turned over a long reply scrolls the transcript; the text stays where it is in
// its bubble, first line at the top.
TEST_F(ChatViewTest, AWheelOverAReplyScrollsTheTranscriptNotTheText)
{
    QList<ChatMessage> messages = conversation(6);
    messages.append(message(ChatMessage::Role::assistant, longReply(160)));
    ModelProbe::setMessages(model, messages);
    settle();
    MessageBubble *bubble = view.bubble(messages.last().id);
    ASSERT_NE(bubble, nullptr);
    // With more than two viewport heights, the lower half alone fills the viewport when the middle
    // is put at its top. The wheel events then meet the reply's text and nothing else.
    ASSERT_GT(bubble->height(), 2 * viewportHeight()) << "taller than what shows";
    // Its middle in sight.
    scrollBar()->setValue(bubble->mapTo(view.transcript()->widget(), QPoint(0, bubble->height() / 2)).y());
    settle();
    const int before = scrollBar()->value();
    // A direction of 1 scrolls up. Three notches up and one down leave the transcript above where
    // it was, and the turn back gives the text a chance to move inside its bubble in either
    // direction.
    for (int direction : {1, 1, -1, 1}) {
        wheelNotch(bubble->textView(), direction);
        settle();
    }
    EXPECT_LT(scrollBar()->value(), before) << "the transcript scrolled";
    ASSERT_EQ(view.bubble(messages.last().id), bubble);
    EXPECT_EQ(asAFreshBubble(*bubble), "");
}

// The user's own scroll while the transcript moves to a new message ends that move: the
// wheel over a reply, a key or the scroll bar leave it where they put it.
TEST_F(ChatViewTest, TheUsersScrollEndsTheMoveToANewMessage)
{
    ModelProbe::setMessages(model, conversation(40));
    settle();
    QWidget *viewport = view.transcript()->viewport();
    // Each entry is run while a move is under way. The widget under the viewport's centre is
    // looked up at that time, not when the table is made, because the transcript has moved and may
    // have other bubbles there by then.
    const QList<std::pair<std::string, std::function<void()>>> scrolls{
        {"the wheel", [&] { wheelNotch(viewport->childAt(viewport->rect().center()), 1); }},
        {"Page Up", [&] { QTest::keyClick(view.transcript(), Qt::Key_PageUp); }},
        {"the scroll bar's arrow", [&] { scrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); }},
    };
    for (const auto &[name, scroll] : scrolls) {
        SCOPED_TRACE(name);
        const ChatMessage added = message(ChatMessage::Role::assistant, longReply(12));
        ModelProbe::appendMessage(model, added);
        QApplication::processEvents();
        // A quarter of the time leaves the move unfinished, which the next line makes sure of; on
        // a finished move the test would prove nothing.
        animations.step(TranscriptList::scrollDuration / 4);
        ASSERT_LT(scrollBar()->value(), scrollEnd(added.id)) << "on its way";
        const int before = scrollBar()->value();
        scroll();
        QApplication::processEvents();
        // The place the user's scroll left the bar. A full duration is stepped afterwards, so a
        // move that had merely been interrupted would go on to its end and change this value.
        const int left = scrollBar()->value();
        EXPECT_LT(left, before) << "scrolled up";
        animations.step(TranscriptList::scrollDuration);
        EXPECT_EQ(scrollBar()->value(), left);
    }
}

TEST_F(StreamedReplyTest, AReplyGrowingOutOfSightShowsLessOftenAndAllOfItInSight)
{
    ModelProbe::setMessages(model, conversation(30));
    animations.step(TranscriptList::scrollDuration);
    // Each piece a line or more, so that every piece would grow the transcript.
    QList<QByteArray> chunks{event(u"Once"_s)};
    for (int i = 0; i < 80; ++i)
        chunks.append(event(u" and the waves rolled in over the sand, one after another, all through the long night"_s));
    chunks.append("data: [DONE]\n\n");
    askUntilTheReplyStarts(chunks);
    if (HasFatalFailure())
        return;
    animations.step(TranscriptList::scrollDuration);

    // Read back at the start of the conversation: the reply grows far below what shows.
    QScrollBar *bar = view.transcript()->verticalScrollBar();
    bar->setValue(0);
    QApplication::processEvents();
    TranscriptList *list = view.transcriptList();
    int growths = 0;
    // Counts the model's changes at which the list's height differs from the one seen at the
    // change before. The height is captured by value in a mutable lambda and carried from call to
    // call; several growths between two changes count as one.
    QObject::connect(&model, &AppModel::changed, list, [&, height = list->height()](AppModel::Field) mutable {
        if (list->height() != height)
            ++growths;
        height = list->height();
    });
    QElapsedTimer streaming;
    streaming.start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return model.status() == AppStatus::completed; }, 20000));
    const qint64 elapsed = streaming.elapsed();
    // The limit follows the time the stream really took, so a slow machine does not break it. If
    // hiddenFrame were 100 ms, a stream of 1000 ms could grow the list at most 1000 / 100 + 2 = 12
    // times, far fewer than the 80 pieces.
    EXPECT_LE(growths, elapsed / TranscriptList::hiddenFrame.count() + 2) << "over " << elapsed << " ms";
    EXPECT_EQ(bar->value(), 0) << "a growing reply never scrolls";

    // Scrolled down to it, the reply shows whole.
    const ChatMessage reply = model.messages().last();
    // Coming into sight must bring the bubble up to date with the model, whatever was held back
    // while it was far away. The text is compared with the full content, not just with its length.
    view.scrollToMessage(reply.id);
    QApplication::processEvents();
    animations.step(TranscriptList::scrollDuration);
    ASSERT_NE(view.bubble(reply.id), nullptr);
    EXPECT_EQ(view.bubble(reply.id)->textView()->text(), reply.content);
}

// A stream that breaks off, then the whole reply sent at once: the bubble shows the whole
// reply from its first line, as one built for it afresh.
TEST_F(StreamedReplyTest, AReplyThatComesWholeAfterAFailedStreamShowsFromItsStart)
{
    ModelProbe::setMessages(model, conversation(6));
    animations.step(TranscriptList::scrollDuration);
    // Two complete events and then one cut off inside its JSON, after which the server drops the
    // connection. The model has thus received some words of a reply when the stream fails.
    LocalHttpServer::Reply dropped = LocalHttpServer::body(200, event(u"Once upon"_s) + event(u" a time"_s) + "data: {\"cho",
                                                           {{"Content-Type", "text/event-stream"}});
    dropped.end = LocalHttpServer::Reply::End::drop;
    harness.server.enqueue(dropped);
    const QString whole = longReply(200);
    const QJsonObject answer{{u"role"_s, u"assistant"_s}, {u"content"_s, whole}};
    const QJsonObject choice{{u"index"_s, 0}, {u"message"_s, answer}};
    // Queued second, so it answers the request that follows the broken stream. It is plain JSON
    // with the text under message, not events with a delta, and the whole reply arrives in one
    // piece that takes the place of the words already shown.
    harness.server.enqueue(LocalHttpServer::body(
        200, QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact),
        {{"Content-Type", "application/json"}}));
    ask();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(model.messages().last().content, whole);
    view.scrollToMessage(model.messages().last().id);
    animations.step(TranscriptList::scrollDuration);
    paintPending();
    MessageBubble *bubble = view.bubble(model.messages().last().id);
    ASSERT_NE(bubble, nullptr);
    // The model has the whole text already, but a bubble may take in a long one over several
    // frames. The picture is compared only once the bubble has caught up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bubble->textView()->text() == whole; }, 5'000));
    paintPending();
    EXPECT_EQ(asAFreshBubble(*bubble), "");
    // And what the screen shows of it is what it paints.
    const QRect shown = bubble->visibleRegion().boundingRect();
    EXPECT_EQ(pictureDifference(onScreen(*bubble, shown), paintedAfresh(*bubble, shown)), "");
}

// A reply far longer than is laid out whole, read by dragging the scroll bar through it:
// each frame shows what painting it afresh gives, its lines laid out as they come into
// sight.
TEST_F(ChatViewTest, AVeryLongReplyShowsWholeWhereverItIsScrolledTo)
{
    QString text;
    // The length is set by the bubble's own limit for laying out a text whole, three times over,
    // so the test still passes that limit if its value is changed.
    for (int i = 0; text.size() < 3 * BubbleText::wholeLayoutLimit; ++i)
        text += (i % 30 == 29 ? u"\n"_s : u" "_s) + u"wave %1 came in over the sand"_s.arg(i);
    QList<ChatMessage> messages = conversation(4);
    messages.append(message(ChatMessage::Role::assistant, text));
    messages.append(message(ChatMessage::Role::user, u"Thanks"_s));
    ModelProbe::setMessages(model, messages);
    settle();
    // The first four messages have indexes 0 to 3, so the reply is at 4. The short message after
    // it makes the transcript end below the reply.
    const QUuid replyID = messages[4].id;
    view.scrollToMessage(replyID);
    settle();
    MessageBubble *bubble = view.bubble(replyID);
    ASSERT_NE(bubble, nullptr);
    ASSERT_EQ(bubble->textView()->text(), text);
    for (int i = 0; i <= 12; ++i) {
        // Goes from the end to the start in twelve equal steps: with a maximum of 1200 the values
        // are 1200, 1100 and so on to 0. Multiplying before dividing keeps the steps even in whole
        // numbers.
        scrollBar()->setValue(scrollBar()->maximum() * (12 - i) / 12);
        settle();
        paintPending();
        // Looked up again at each step, because a bubble far from the visible part is dropped and
        // a later one for the same message is another widget. Steps at which none of the reply
        // shows have nothing to compare.
        MessageBubble *b = view.bubble(replyID);
        if (!b || !b->isVisible())
            continue;
        const QRect shown = b->visibleRegion().boundingRect();
        if (shown.isEmpty())
            continue;
        ASSERT_EQ(pictureDifference(onScreen(*b, shown), paintedAfresh(*b, shown)), "") << "at step " << i;
    }
}

// A reply fed to the model as a stream feeds it, in the light and the dark palette: in
// every frame, what the screen shows of its bubble is what painting it afresh gives.
TEST_F(ChatViewTest, EveryFrameOfAGrowingReplyShowsItsBubbleWhole)
{
    for (const QPalette &palette : {QApplication::palette(), darkPalette()}) {
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        view.setPalette(palette);
        ModelProbe::setMessages(model, conversation(6));
        settle();
        // A new state for each palette, so that the first piece starts a new message. The id in it
        // can be read once a token has been given, which is why it is used only after that call.
        TaskProbe::StreamState stream;
        QStringList pieces{u"Sure"_s};
        // 49 pieces with the first word, six of them line breaks. Each piece is one frame of the
        // test and is compared by itself.
        for (int i = 0; i < 48; ++i)
            pieces.append(i % 8 == 7 ? u"\n"_s : u" and the tide came in over the sand, wave after wave, all night"_s);
        int frames = 0;
        for (const QString &piece : pieces) {
            TaskProbe::token(model, stream, piece);
            settle();
            MessageBubble *bubble = view.bubble(*stream.messageID);
            ASSERT_NE(bubble, nullptr);
            // What came shows within a frame.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return bubble->textView()->text() == model.messages().last().content; }, 5'000));
            // Read as it grows: every other frame its end is scrolled into sight.
            if (frames % 2)
                scrollBar()->setValue(scrollBar()->maximum());
            paintPending();
            ++frames;
            // The part of it the transcript shows.
            const QRect shown = bubble->visibleRegion().boundingRect();
            ASSERT_FALSE(shown.isEmpty());
            ASSERT_EQ(pictureDifference(onScreen(*bubble, shown), paintedAfresh(*bubble, shown)), "")
                << "frame " << frames << ": " << bubble->textView()->text().toStdString();
        }
        // Makes sure that the run went through both situations: a bubble wholly in sight at first,
        // and one of which only a part shows at the end.
        EXPECT_GT(view.bubble(*stream.messageID)->height(), viewportHeight()) << "it grew past what shows";
    }
}

// A reply far longer than a frame lays out, arriving at once, and a long message built when
// it scrolls into sight: each shows from its start, a frame's share at a time, until all of
// it shows, and the transcript measures the row as its bubble is.
TEST_F(ChatViewTest, AVeryLongTextShowsWholeAFrameAtATime)
{
    QString longText;
    // More than two frames' budget, so the text needs at least three frames. Built from the budget
    // itself, it stays too long for one frame if the budget changes.
    for (int i = 0; longText.size() < 2 * BubbleText::frameBudget() + 1000; ++i)
        longText += (i % 30 == 29) ? u"\n"_s : u"and the tide came in over the sand, wave on wave "_s;
    // Waits on the length alone; the checks after it compare the text itself, so a bubble with the
    // right length and wrong words would still fail.
    const auto showsWhole = [&](MessageBubble *bubble, const QString &text) {
        return QTest::qWaitFor([&] { return bubble->textView()->text().size() == text.size(); }, 60'000);
    };

    TaskProbe::StreamState stream;
    TaskProbe::token(model, stream, u"Here"_s);
    settle();
    TaskProbe::token(model, stream, u" "_s + longText);
    // Runs the events once and does not wait, so that the bubble can be caught with part of the
    // text. A bubble that took in all of it here would hold up the window for the whole layout.
    QApplication::processEvents();
    MessageBubble *reply = view.bubble(*stream.messageID);
    ASSERT_NE(reply, nullptr);
    EXPECT_LT(reply->textView()->text().size(), model.messages().last().content.size()) << "not all in one frame";
    // Read as it comes: its end in sight.
    view.scrollToMessage(reply->message().id);
    settle();
    ASSERT_TRUE(showsWhole(reply, model.messages().last().content));
    EXPECT_EQ(reply->textView()->text(), model.messages().last().content);
    settle();
    // The reply is the last row, so the list must end where its bubble ends. A height estimated
    // before the whole text was shown and then kept would leave a gap or cut the text off.
    EXPECT_EQ(view.transcriptList()->height(), reply->geometry().bottom() + 1) << "the row is measured as it shows";

    // Far away and back: built anew, from its start.
    const QList<ChatMessage> messages = conversation(40) + QList<ChatMessage>{message(ChatMessage::Role::assistant, longText)};
    ModelProbe::setMessages(model, messages);
    settle();
    // Moving to the first of 41 messages puts the long one out of reach, so the way back builds a
    // new bubble for it, which begins again with a part of its text.
    view.scrollToMessage(messages.first().id);
    settle();
    view.scrollToMessage(messages.last().id);
    settle();
    MessageBubble *built = view.bubble(messages.last().id);
    ASSERT_NE(built, nullptr);
    ASSERT_TRUE(showsWhole(built, longText));
    EXPECT_EQ(built->textView()->text(), longText);
}

TEST_F(ChatViewTest, AVeryLongReplyThatComesWholeEndsAtTheBottomEdgeOnceAllOfItShows)
{
    QString longText;
    for (int i = 0; longText.size() < 2 * BubbleText::frameBudget() + 1000; ++i)
        longText += (i % 30 == 29) ? u"\n"_s : u"and the tide came in over the sand, wave on wave "_s;
    QList<ChatMessage> messages = conversation(6);
    ModelProbe::setMessages(model, messages);
    settle();
    // Mid-way through the transcript's move to it, and after.
    for (const bool midWay : {true, false}) {
        // The closing mark makes the two texts differ. The first reply stays in the list, so in
        // the second pass the new one is added below another very long row.
        messages.append(message(ChatMessage::Role::assistant, longText + (midWay ? u"."_s : u"!"_s)));
        ModelProbe::setMessages(model, messages);
        if (midWay) {
            QApplication::processEvents();
            animations.step(TranscriptList::scrollDuration / 2);
        } else {
            settle();
        }
        MessageBubble *reply = view.bubble(messages.last().id);
        ASSERT_NE(reply, nullptr);
        EXPECT_LT(reply->textView()->text().size(), messages.last().content.size()) << "not all in one frame";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return reply->textView()->text().size() == messages.last().content.size(); }, 60'000));
        settle();
        // The bubble was short when the move to it began, so the end aimed at then was too high.
        // The transcript has to follow the bottom edge until the whole text shows, both during the
        // move and after it. This is unlike a reply growing by tokens, which leaves the position
        // alone.
        EXPECT_EQ(scrollBar()->value(), scrollEnd(messages.last().id)) << (midWay ? "mid-way" : "after");
    }
}

TEST(BubbleText, HeightAtTheNaturalWidthOrWiderIsOneLinePerParagraph)
{
    for (const QString &text : {u"One line"_s, u"First paragraph, rather longer than the others\n\nThird\nfourth"_s}) {
        BubbleText view;
        view.setText(text);
        view.resize(60, 100); // wrapped, as in a narrow window
        const int line = BubbleText::lineHeight(view.font(), view.logicalDpiY());
        // An empty paragraph counts as a line: the second text has three line breaks, two of them
        // together, so it must be 4 lines high.
        const int paragraphs = int(text.count(u'\n')) + 1;
        // The bubble is 60 wide at this point, with its text wrapped. The height asked for must be
        // that at the given width, not the one of the present layout; the natural width is the
        // smallest at which no paragraph wraps.
        for (const int width : {view.sizeHint().width(), view.sizeHint().width() + 300}) {
            EXPECT_EQ(view.heightForWidth(width), paragraphs * line) << text.toStdString() << " at " << width;
            // And laid out there, the same.
            BubbleText at(nullptr);
            at.setText(text);
            at.resize(width, 100);
            EXPECT_EQ(at.heightForWidth(width), paragraphs * line);
        }
    }
    BubbleText view;
    view.setText(u"A paragraph long enough to wrap in sixty pixels"_s);
    EXPECT_GT(view.heightForWidth(60), view.heightForWidth(view.sizeHint().width())) << "narrower wraps";
}

TEST(BubbleText, MeasuringAtAnotherWidthAsksNoNewLayout)
{
    // Were a measurement to count as a change, the layout would measure again, for ever.
    QWidget parent;
    auto *layout = new QVBoxLayout(&parent);
    auto *view = new BubbleText(&parent);
    layout->addWidget(view);
    view->setText(u"A paragraph long enough to wrap at a narrow width, and another.\nSecond"_s);
    parent.resize(400, 300);
    parent.show();
    QApplication::processEvents();
    // Counts the layout requests that reach the parent. It returns false so that they go on to the
    // layout as usual.
    struct Counter : QObject {
        int requests = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            requests += event->type() == QEvent::LayoutRequest ? 1 : 0;
            return false;
        }
    } counter;
    // Installed after the first events were handled, so the requests made by setting the text and
    // showing the window are not counted.
    parent.installEventFilter(&counter);
    const int narrow = view->heightForWidth(90);
    EXPECT_GT(narrow, view->heightForWidth(view->width()));
    // Layout requests are posted, not sent, so they would arrive only now. Reading the counter
    // before this call would give 0 in either case.
    QApplication::processEvents();
    EXPECT_EQ(counter.requests, 0);
    view->setText(view->text() + u" more"_s);
    QApplication::processEvents();
    EXPECT_GE(counter.requests, 1) << "a real change still asks";
}

TEST_F(ChatViewTest, DropAddsEachExistingFileOnItsOwn)
{
    QTemporaryDir dir;
    const QString one = dir.filePath(u"one.txt"_s), two = dir.filePath(u"two.png"_s);
    // Only these two files are created; the third name used below is deliberately left without
    // one.
    for (const QString &path : {one, two}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QMimeData data;
    // Five addresses, of which two may come through, in their order: the missing file, the folder
    // and the web address are left out.
    data.setUrls({QUrl::fromLocalFile(one), QUrl::fromLocalFile(dir.filePath(u"missing.txt"_s)),
                  QUrl::fromLocalFile(dir.path()), QUrl(u"https://example.com/a.png"_s), QUrl::fromLocalFile(two)});
    EXPECT_EQ(droppedFiles(data), (QList<QUrl>{QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)}));

    // Text counts as a drop when it is the path or the file address of an existing file. Other
    // text, a web address included, gives an empty list.
    const struct {
        QString text;
        QList<QUrl> files;
    } texts[] = {
        {one, {QUrl::fromLocalFile(one)}},
        {QUrl::fromLocalFile(two).toString(), {QUrl::fromLocalFile(two)}},
        {u"just a snippet of text"_s, {}},
        {u"https://example.com/"_s, {}},
        {u"::not a url::"_s, {}},
    };
    for (const auto &t : texts) {
        QMimeData snippet;
        snippet.setText(t.text);
        EXPECT_EQ(droppedFiles(snippet), t.files) << t.text.toStdString();
    }

    // The two files lead to two calls, one for each, and not to one call with a list; the recorded
    // addresses show which file went with which and in what order.
    EXPECT_TRUE(view.handleFileDrop(data));
    EXPECT_EQ(actions.calls, (QStringList{u"addAttachments"_s, u"addAttachments"_s}));
    EXPECT_EQ(actions.added, (QList<QUrl>{QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)}));
    EXPECT_FALSE(view.handleFileDrop(QMimeData())) << "a drop without addresses or text is refused";
}

TEST_F(MainWindowTest, BubbleLooksByRole)
{
    const struct {
        ChatMessage::Role role;
        QString label;
        bool icon;
    } cases[] = {
        {ChatMessage::Role::user, u"You"_s, false},
        {ChatMessage::Role::assistant, u"Tavro"_s, true},
        {ChatMessage::Role::system, u"System"_s, true},
    };
    for (const auto &c : cases) {
        MessageBubble bubble(message(c.role, u"Hi"_s));
        // A bubble on its own has no layout to size it, so it is given the height it asks for at
        // 600 wide, or 80 if it gives none.
        bubble.resize(600, bubble.heightForWidth(600) > 0 ? bubble.heightForWidth(600) : 80);
        bubble.show();
        QApplication::processEvents();
        EXPECT_EQ(bubble.roleLabel()->text(), c.label);
        EXPECT_EQ(bubble.accessibleName(), c.label + u": Hi"_s) << "the sender and the text, for a screen reader";
        EXPECT_EQ(!bubble.avatarRect().isNull(), c.icon) << c.label.toStdString();
        const QRect box = bubble.bubbleRect();
        EXPECT_EQ(box.bottom(), bubble.height() - 1) << "the items sit on the row's bottom edge";
        if (c.icon) {
            // In a row 600 wide, the icon takes the columns 0 to 25 at the bottom, the box starts
            // at 34, and its right edge is at most 530. The user's box is the mirror of this
            // without an icon: it ends at 599 and starts at 70 or later.
            EXPECT_EQ(bubble.avatarRect(), QRect(0, bubble.height() - 26, 26, 26));
            EXPECT_EQ(box.left(), 26 + 8);
            EXPECT_GE(bubble.width() - box.right(), 70);
        } else {
            EXPECT_EQ(box.right(), bubble.width() - 1) << "the user's message sits at the right edge";
            EXPECT_GE(box.left(), 70);
        }
        EXPECT_TRUE(bubble.attachmentGrid()->isHidden()) << "no grid without attachments";
        EXPECT_TRUE(bubble.textView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    // A screen reader hears the sender and the start of a long text, and the text reads as
    // text named by its start; never all of it.
    const QString longText = u"The notes say the garden needs work. "_s.repeated(3000);
    // The sentence has 37 characters, so the text has 111,000. Both the bubble's name and the name
    // of its text view must be cut to the same 200, the first with the sender in front.
    MessageBubble bubble(message(ChatMessage::Role::assistant, longText));
    const QString spoken = text::capped(longText, 200);
    EXPECT_EQ(bubble.accessibleName(), u"Tavro: "_s + spoken);
    QAccessibleInterface *text = QAccessible::queryAccessibleInterface(bubble.textView());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->role(), QAccessible::StaticText);
    EXPECT_EQ(text->text(QAccessible::Name), spoken);
}

TEST_F(MainWindowTest, AttachmentChipsTellKindSizeAndVisionReadiness)
{
    const struct {
        ChatAttachment::Kind kind;
        qint64 bytes;
        QString detail;
        QString symbol;
        bool vision;
    } cases[] = {
        {ChatAttachment::Kind::photo, 4'000'000, u"Photo • 4 MB"_s, u"photo.fill"_s, true},
        {ChatAttachment::Kind::photo, 4'000'001, u"Photo • 4 MB"_s, u"photo.fill"_s, false},
        {ChatAttachment::Kind::video, 10, u"Video • 10 bytes"_s, u"video.fill"_s, false},
        {ChatAttachment::Kind::document, 2000, u"Document • 2 KB"_s, u"doc.text.fill"_s, false},
        {ChatAttachment::Kind::file, 0, u"File • Zero KB"_s, u"doc.fill"_s, false},
    };
    // The expected texts are in English, so the locale is set before the first chip is made. The
    // setting is for the whole process and is not put back, so it holds for tests that run later
    // as well.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto &c : cases) {
        const ChatAttachment a = attachment(u"name"_s, c.kind, c.bytes);
        // Made with false, a chip has no remove button at all, and removeButton() gives null. The
        // tray's chips have one, so code that uses the button must check for it.
        AttachmentChip chip(a, false);
        EXPECT_EQ(chip.detailLabel()->text(), c.detail);
        EXPECT_EQ(AttachmentChip::kindLook(c.kind).symbol, c.symbol);
        EXPECT_EQ(!chip.visionLabel()->isHidden(), c.vision) << c.bytes;
        EXPECT_EQ(chip.removeButton(), nullptr);
    }

    // In a bubble the chips cannot be removed, and a click reveals the file.
    const ChatAttachment photo = attachment(u"shot.png"_s, ChatAttachment::Kind::photo, 100);
    // The bubble makes its chips without the button, and does not open the file itself: it passes
    // the attachment on through its signal, and whoever holds the bubble decides what revealing
    // means.
    MessageBubble bubble(message(ChatMessage::Role::user, u"Look"_s, {photo}));
    ASSERT_EQ(bubble.chips().size(), 1);
    EXPECT_EQ(bubble.chips().first()->removeButton(), nullptr);
    EXPECT_FALSE(bubble.attachmentGrid()->isHidden());
    QList<ChatAttachment> revealed;
    QObject::connect(&bubble, &MessageBubble::revealRequested,
                     [&revealed](const ChatAttachment &a) { revealed.append(a); });
    bubble.show();
    QTest::mouseClick(bubble.chips().first(), Qt::LeftButton);
    EXPECT_EQ(revealed, QList<ChatAttachment>{photo});
}

} // namespace
} // namespace tavro::test
