#include "views/MainWindowFixture.h"

#include "support/TempFolders.h"
#include "views/components/AttachmentChip.h"
#include "views/components/ChatBarInputField.h"
#include "views/chat/ChatView.h"
#include "views/chat/Composer.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/chat/MessageBubble.h"
#include "views/components/RoundedPanel.h"
#include "views/components/StyledButton.h"
#include "views/components/TavroMiniIcon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

class ChatViewTest : public MainWindowTest {
protected:
    ChatViewTest()
    {
        view.resize(700, 640);
        view.show();
    }
    ChatComposer *composer() { return view.composer(); }

    ChatView view{model, actions, harness.workspace};
};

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
    QApplication::setActiveWindow(&view);
    composer()->textField()->setFocus();
    ModelProbe::setListening(model, true);
    EXPECT_EQ(dictate->symbol(), u"paperplane.fill"_s);
    EXPECT_EQ(dictate->fill(), ViewColor(NamedColor::green));
    EXPECT_EQ(dictate->toolTip(), u"Send voice"_s);
    QTest::keyClick(composer()->textField(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(actions.calls, QStringList{u"stopListeningAndSend"_s});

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
    ModelProbe::setPendingAttachments(model, {a, b, c});
    EXPECT_FALSE(tray->isHidden());
    ASSERT_EQ(tray->chipCount(), 3);
    AttachmentChip *chipB = tray->chip(b.id);
    ASSERT_NE(chipB->removeButton(), nullptr);
    EXPECT_EQ(chipB->removeButton()->toolTip(), u"Remove attachment"_s);

    QTest::mouseClick(tray->chip(a.id), Qt::LeftButton);
    EXPECT_EQ(harness.workspace.revealedFiles, QStringList{u"/home/user/a.png"_s});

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
    QPointer<MessageBubble> first = view.bubble(user.id);
    EXPECT_EQ(view.scrollCount(), 1);

    // A message added: one new bubble, the old one stays, and the view scrolls to it.
    ModelProbe::setMessages(model, {user, reply});
    EXPECT_EQ(view.bubbleOrder(), (QList<QUuid>{user.id, reply.id}));
    EXPECT_EQ(view.bubble(user.id), first.data());
    EXPECT_EQ(view.lastScrollTarget(), reply.id);
    EXPECT_EQ(view.scrollCount(), 2);

    // Tokens appended: only the last bubble's text changes, and nothing scrolls.
    QPointer<MessageBubble> last = view.bubble(reply.id);
    for (const QString &token : {u" me"_s, u" look"_s, u"."_s}) {
        reply.content += token;
        ModelProbe::setMessages(model, {user, reply});
    }
    EXPECT_EQ(view.bubble(reply.id), last.data());
    // A burst shows with the next frame, without another change of the model.
    EXPECT_TRUE(u"Let me look."_s.startsWith(last->textView()->toPlainText()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return last->textView()->toPlainText() == u"Let me look."_s; }, 1000));
    EXPECT_EQ(last->textView()->text(), u"Let me look."_s);
    EXPECT_EQ(first->textView()->text(), u"What is on my screen?"_s);
    EXPECT_EQ(view.scrollCount(), 2);

    // A message replaced under its id (a reply rewritten whole) updates in place.
    reply.content = u"Something else entirely"_s;
    ModelProbe::setMessages(model, {user, reply});
    EXPECT_EQ(view.bubble(reply.id), last.data());
    EXPECT_EQ(last->textView()->toPlainText(), u"Something else entirely"_s);

    // Removing one scrolls to the new last; an empty transcript does not scroll.
    ModelProbe::setMessages(model, {user});
    EXPECT_EQ(view.lastScrollTarget(), user.id);
    EXPECT_EQ(view.scrollCount(), 3);
    ModelProbe::setMessages(model, {});
    EXPECT_EQ(view.scrollCount(), 3);
    EXPECT_TRUE(view.bubbleOrder().isEmpty());
}

TEST(BubbleText, HeightAtTheNaturalWidthOrWiderIsOneLinePerParagraph)
{
    for (const QString &text : {u"One line"_s, u"First paragraph, rather longer than the others\n\nThird\nfourth"_s}) {
        BubbleText view;
        view.setText(text);
        QTextDocument *doc = view.document();
        doc->setTextWidth(60); // wrapped, as in a narrow window
        for (const int width : {view.sizeHint().width(), view.sizeHint().width() + 300}) {
            const int estimated = view.heightForWidth(width);
            const qreal narrow = doc->textWidth();
            doc->setTextWidth(width);
            EXPECT_EQ(estimated, int(std::ceil(doc->size().height()))) << text.toStdString() << " at " << width;
            doc->setTextWidth(narrow);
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
    struct Counter : QObject {
        int requests = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            requests += event->type() == QEvent::LayoutRequest ? 1 : 0;
            return false;
        }
    } counter;
    parent.installEventFilter(&counter);
    const int narrow = view->heightForWidth(90);
    EXPECT_GT(narrow, view->heightForWidth(view->width()));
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
    for (const QString &path : {one, two}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(one), QUrl::fromLocalFile(dir.filePath(u"missing.txt"_s)),
                  QUrl::fromLocalFile(dir.path()), QUrl(u"https://example.com/a.png"_s), QUrl::fromLocalFile(two)});
    EXPECT_EQ(ChatView::droppedFiles(data), (QList<QUrl>{QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)}));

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
        EXPECT_EQ(ChatView::droppedFiles(snippet), t.files) << t.text.toStdString();
    }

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
        bubble.resize(600, bubble.heightForWidth(600) > 0 ? bubble.heightForWidth(600) : 80);
        bubble.show();
        QApplication::processEvents();
        EXPECT_EQ(bubble.roleLabel()->text(), c.label);
        EXPECT_EQ(bubble.findChild<TavroMiniIcon *>() != nullptr, c.icon) << c.label.toStdString();
        const QRect box = bubble.bubble()->geometry();
        if (c.icon) {
            EXPECT_EQ(box.left(), 26 + 8);
            EXPECT_GE(bubble.width() - box.right(), 70);
        } else {
            EXPECT_EQ(box.right(), bubble.width() - 1) << "the user's message sits at the right edge";
            EXPECT_GE(box.left(), 70);
        }
        EXPECT_TRUE(bubble.attachmentGrid()->isHidden()) << "no grid without attachments";
        EXPECT_TRUE(bubble.textView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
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
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto &c : cases) {
        const ChatAttachment a = attachment(u"name"_s, c.kind, c.bytes);
        AttachmentChip chip(a, false);
        EXPECT_EQ(chip.detailLabel()->text(), c.detail);
        EXPECT_EQ(AttachmentChip::kindLook(c.kind).symbol, c.symbol);
        EXPECT_EQ(!chip.visionLabel()->isHidden(), c.vision) << c.bytes;
        EXPECT_EQ(chip.removeButton(), nullptr);
    }

    // In a bubble the chips cannot be removed, and a click reveals the file.
    const ChatAttachment photo = attachment(u"shot.png"_s, ChatAttachment::Kind::photo, 100);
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
