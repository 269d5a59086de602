/*
 * Drives the chat bar's widgets directly and checks what they draw, how they size themselves and
 * which signals they emit. Widgets that depend on time are built on a ManualClock, so the tests
 * move time by hand and never wait for it. The tray gets a FakeWorkspace, whose list of revealed
 * files stands as the record of what a tap asked for. The fixtures show their widget in SetUp,
 * because Qt reports a child as visible only while its ancestors are shown too. Clock and
 * workspace are declared ahead of the widgets built from them, so they are constructed first and
 * destroyed last.
 */
#include "core/Clock.h"
#include "support/FakeWorkspace.h"
#include "views/chatbar/ChatBarAttachmentChip.h"
#include "views/chatbar/ChatBarAttachmentTray.h"
#include "views/components/ChatBarInputField.h"
#include "views/chatbar/ChatBarMessageBubble.h"
#include "views/chatbar/ChatBarPulseIcon.h"
#include "views/chatbar/ChatBarSymbolButton.h"
#include "views/chatbar/ChatBarTypingDots.h"
#include "views/components/Symbols.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace tavro;

namespace {

// The moment from which the typing dot offsets are counted: zero milliseconds after it must light
// dot 0.
const QDateTime kReference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());

// A new id is drawn on each call, so two attachments made from the same name still count as
// different ones. The path is only composed from the name; no file is created.
ChatAttachment chipAttachment(QString name, ChatAttachment::Kind kind = ChatAttachment::Kind::file, qint64 bytes = 1200)
{
    return {QUuid::createUuid(), QUrl::fromLocalFile(u"/home/user/"_s + name), name, kind, bytes, {}};
}

// Every symbol the chat bar names has a drawing of the shared table.
TEST(ChatBarSymbols, EveryNameTheBarUsesIsKnown)
{
    // One expectation serves the whole list, so the name is streamed into the failure message to
    // tell which symbol is unknown.
    for (const QString &name : {u"xmark"_s, u"plus"_s, u"paperplane.fill"_s, u"mic.fill"_s, u"waveform"_s,
                                u"stop.fill"_s, u"arrow.up.left.and.arrow.down.right"_s, u"globe.americas.fill"_s,
                                u"photo.fill"_s, u"video.fill"_s, u"doc.text.fill"_s, u"doc.fill"_s})
        EXPECT_TRUE(isKnownSymbol(name)) << name.toStdString();
}

TEST(ChatBarTypingDots, BrightDotFollowsTheClockTime)
{
    // Each dot is bright for 320 ms and the three make a cycle of 960 ms, so 319 still gives dot
    // 0, 320 gives dot 1 and 960 is back at dot 0. The last offset does not fit a signed 32-bit
    // integer: 3,200,000,320 / 320 is 10,000,001 steps, and 10,000,001 modulo 3 is 2.
    const std::pair<qint64, int> cases[] = {{0, 0}, {319, 0}, {320, 1}, {639, 1}, {640, 2}, {960, 0}, {3'200'000'320, 2}};
    for (const auto &[ms, dot] : cases)
        EXPECT_EQ(TypingDots::brightDot(kReference.addMSecs(ms)), dot) << ms;
}

TEST(ChatBarTypingDots, TimerRunsOnlyWhileTheDotsShow)
{
    // Starting 100 ms into the first step lets the later advance of 220 ms land exactly on the 320
    // ms boundary, where dot 1 takes over.
    ManualClock clock(kReference.addMSecs(100));
    QWidget window;
    // The window owns the dots. It is declared after the clock, so it destroys them while the
    // clock still exists.
    auto *dots = new TypingDots(clock, &window);
    EXPECT_FALSE(dots->isAnimating());
    // Showing the parent also shows a child that was never hidden explicitly, and that alone must
    // start the timer.
    window.show();
    EXPECT_TRUE(dots->isAnimating());
    EXPECT_EQ(dots->brightDot(), 0);
    clock.advance(220ms);
    EXPECT_EQ(dots->brightDot(), 1);
    dots->hide();
    EXPECT_FALSE(dots->isAnimating());
    // After an explicit hide() the dots need their own show(); only then does the animation have
    // to resume.
    dots->show();
    EXPECT_TRUE(dots->isAnimating());
    // A hidden window stops its dots too.
    window.hide();
    EXPECT_FALSE(dots->isAnimating());
}

class ChatBarBubbleTest : public testing::Test {
protected:
    // Must stay above the bubble: members are constructed in declaration order, and the bubble
    // takes the clock in its constructor.
    ManualClock clock;
    TavroMessageBubble bubble{clock};

    void SetUp() override { bubble.show(); }

    // findChild returns null when no child has this type and object name, and the tests
    // dereference the result at once. Renaming a button in the bubble therefore means renaming it
    // here.
    QAbstractButton *button(const char *name) { return bubble.findChild<QAbstractButton *>(QString::fromLatin1(name)); }
};

TEST_F(ChatBarBubbleTest, ConfirmationButtonsOnlyWhileATaskWaits)
{
    bubble.setText(u"Open Mail?"_s);
    EXPECT_FALSE(button("bubbleCancel")->isVisible());
    EXPECT_FALSE(button("bubbleConfirm")->isVisible());
    EXPECT_TRUE(button("bubbleStop")->isVisible());
    // The height without the confirmation row. It is compared twice: the bubble must be taller
    // while the row shows and return to exactly this height afterwards.
    const int plain = bubble.sizeHint().height();

    bubble.setHasConfirmation(true);
    ASSERT_TRUE(button("bubbleCancel")->isVisible());
    ASSERT_TRUE(button("bubbleConfirm")->isVisible());
    EXPECT_EQ(button("bubbleCancel")->text(), u"Cancel"_s);
    EXPECT_EQ(button("bubbleConfirm")->text(), u"Confirm"_s);
    EXPECT_GT(bubble.sizeHint().height(), plain);
    // The buttons sit inside the bubble, Cancel first.
    EXPECT_TRUE(bubble.bubbleRect().contains(button("bubbleCancel")->geometry()));
    EXPECT_TRUE(bubble.bubbleRect().contains(button("bubbleConfirm")->geometry()));
    EXPECT_LT(button("bubbleCancel")->x(), button("bubbleConfirm")->x());

    // A QSignalSpy records only what is emitted after its construction, so all three are set up
    // before the first click.
    QSignalSpy cancel(&bubble, &TavroMessageBubble::cancelPressed);
    QSignalSpy confirm(&bubble, &TavroMessageBubble::confirmPressed);
    QSignalSpy stop(&bubble, &TavroMessageBubble::stopPressed);
    QTest::mouseClick(button("bubbleConfirm"), Qt::LeftButton);
    QTest::mouseClick(button("bubbleCancel"), Qt::LeftButton);
    QTest::mouseClick(button("bubbleStop"), Qt::LeftButton);
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_EQ(confirm.count(), 1);
    EXPECT_EQ(stop.count(), 1);
    EXPECT_EQ(button("bubbleStop")->toolTip(), u"Stop"_s);

    bubble.setHasConfirmation(false);
    EXPECT_FALSE(button("bubbleConfirm")->isVisible());
    EXPECT_EQ(bubble.sizeHint().height(), plain);
}

TEST_F(ChatBarBubbleTest, TextStopsAfterThreeLines)
{
    const QString word = u"streaming "_s;
    bubble.setText(word);
    // The trailing space is part of the expected line: a text that fits comes back unchanged, not
    // trimmed.
    EXPECT_EQ(bubble.displayedLines(), QStringList{word});
    const int oneLine = bubble.sizeHint().height();

    // 600 characters need more than three lines and 2000 need many more, yet both must give the
    // same height, because the bubble's height follows the lines shown and not the length of the
    // text.
    bubble.setText(word.repeated(60));
    ASSERT_EQ(bubble.displayedLines().size(), 3);
    EXPECT_TRUE(bubble.displayedLines().last().endsWith(u'\u2026'));
    const int threeLines = bubble.sizeHint().height();
    EXPECT_GT(threeLines, oneLine);
    bubble.setText(word.repeated(200));
    EXPECT_EQ(bubble.sizeHint().height(), threeLines);

    // Short lines with breaks between them: the third still says there is more.
    bubble.setText(u"one\ntwo\r\nthree\nfour"_s);
    // The "\r\n" has to count as a single break. Taken as two, it would put an empty line in third
    // place and push "three" out. The ellipsis stands for the dropped fourth line.
    EXPECT_EQ(bubble.displayedLines(), (QStringList{u"one"_s, u"two"_s, u"three\u2026"_s}));
    bubble.setText(u"one\ntwo\nthree"_s);
    // Exactly three lines lose nothing, so the last one gets no ellipsis.
    EXPECT_EQ(bubble.displayedLines(), (QStringList{u"one"_s, u"two"_s, u"three"_s}));
}

// A very long reply shows its first three lines as a short one would, and the bubble keeps
// only the start it shows: the rest is neither laid out nor kept.
TEST_F(ChatBarBubbleTest, AVeryLongTextKeepsOnlyTheStartItShows)
{
    // 50 characters repeated 20 times make 1000, enough to fill the three lines, so what is
    // appended later cannot change which words show.
    const QString start = u"and the tide came in over the sand, wave on wave, "_s.repeated(20);
    bubble.setText(start);
    const QStringList lines = bubble.displayedLines();
    ASSERT_EQ(lines.size(), 3);
    // The two tails stress different paths: five million characters that have to be wrapped, and a
    // million line breaks that would each start a line.
    for (const QString &tail : {u"more "_s.repeated(1'000'000), u"\n"_s.repeated(1'000'000)}) {
        bubble.setText(start + tail);
        EXPECT_EQ(bubble.displayedLines(), lines);
        EXPECT_TRUE(bubble.continues());
        // The bound is far below the length passed in, so it holds only if the bubble cuts the
        // text before storing it.
        EXPECT_LE(bubble.text().size(), 65536);
        EXPECT_LE(bubble.accessibleName().size(), 220) << "the screen reader hears its start";
        // The accessible name puts the speaker before the text, so the limit of 220 covers this
        // prefix as well.
        EXPECT_TRUE(bubble.accessibleName().startsWith(u"Tavro: and the tide"_s));
    }
    // A text that runs out in the lines it shows still says more follows after it.
    bubble.setText(u"one\ntwo"_s + QString(70'000, QChar(0x200B)) + u" three"_s);
    // The 70,000 zero-width spaces take no room on the line, but they push " three" beyond the
    // 65536 characters the bubble may keep. Only two lines show, so the ellipsis has to come from
    // the cut and not from a line count above three.
    EXPECT_EQ(bubble.displayedLines().size(), 2);
    EXPECT_TRUE(bubble.displayedLines().last().endsWith(u'\u2026'));
}

TEST_F(ChatBarBubbleTest, TypingDotsOnlyWhileShown)
{
    auto *dots = bubble.findChild<TypingDots *>();
    ASSERT_NE(dots, nullptr);
    // SetUp has already shown the bubble, so being invisible here is the dots' own state and not
    // that of an unshown parent.
    EXPECT_FALSE(dots->isVisible());
    EXPECT_FALSE(dots->isAnimating());
    bubble.setShowsTyping(true);
    EXPECT_TRUE(dots->isVisible());
    EXPECT_TRUE(dots->isAnimating());
    bubble.setShowsTyping(false);
    EXPECT_FALSE(dots->isAnimating());
}

TEST(ChatBarPulseIcon, RingColours)
{
    // These colours are separate from those of StatusPill: completed and paused are white on the
    // ring, but green and yellow on the pill. A change to one table does not carry over to the
    // other.
    const std::pair<AppStatus, NamedColor> rows[] = {
        {AppStatus::idle, NamedColor::white},
        {AppStatus::completed, NamedColor::white},
        {AppStatus::paused, NamedColor::white},
        {AppStatus::listening, NamedColor::green},
        {AppStatus::thinking, NamedColor::yellow},
        {AppStatus::working, NamedColor::yellow},
        {AppStatus::waitingForConfirmation, NamedColor::orange},
        {AppStatus::failed, NamedColor::red},
        {AppStatus::stopped, NamedColor::red},
    };
    for (const auto &[status, colour] : rows)
        EXPECT_EQ(TavroPulseIcon::ringColor(status), colour) << toText(status).toStdString();
}

TEST(ChatBarAttachmentChip, KindSymbolsAndSize)
{
    using Kind = ChatAttachment::Kind;
    using Symbol = MiniAttachmentChip::KindSymbol;
    EXPECT_EQ(MiniAttachmentChip::kindSymbol(Kind::photo), (Symbol{u"photo.fill"_s, NamedColor::green}));
    EXPECT_EQ(MiniAttachmentChip::kindSymbol(Kind::video), (Symbol{u"video.fill"_s, NamedColor::purple}));
    EXPECT_EQ(MiniAttachmentChip::kindSymbol(Kind::document), (Symbol{u"doc.text.fill"_s, NamedColor::blue}));
    // A plain file is the one kind expected in the chip's own secondary colour instead of a named
    // one.
    EXPECT_EQ(MiniAttachmentChip::kindSymbol(Kind::file), (Symbol{u"doc.fill"_s, MiniAttachmentChip::secondary}));

    // Zero bytes is the edge case of the size text: it reads "Zero KB" and not "0 bytes".
    const MiniAttachmentChip chip(chipAttachment(u"report.pdf"_s, Kind::document, 0));
    EXPECT_EQ(chip.sizeText(), u"Zero KB"_s);
    EXPECT_LE(chip.height(), MiniAttachmentTray::trayHeight);
}

class ChatBarTrayTest : public testing::Test {
protected:
    test::FakeWorkspace workspace;
    MiniAttachmentTray tray{workspace};
    // Both this and the next attachment have the same name and path and differ only in their id,
    // so a tray that told them apart by name would fail these tests.
    const ChatAttachment a = chipAttachment(u"notes.txt"_s);
    const ChatAttachment b = chipAttachment(u"notes.txt"_s); // same name, another file
    const ChatAttachment c = chipAttachment(u"photo.png"_s, ChatAttachment::Kind::photo);

    void SetUp() override { tray.show(); }

    // Reduces the chips to their ids in list order, so that one comparison checks both membership
    // and order.
    static QList<QUuid> ids(const QList<MiniAttachmentChip *> &chips)
    {
        QList<QUuid> out;
        for (const auto *chip : chips)
            out.append(chip->attachment().id);
        return out;
    }
};

TEST_F(ChatBarTrayTest, OneChipPerAttachmentKeptAcrossChanges)
{
    tray.setAttachments({a, b});
    const QList<MiniAttachmentChip *> before = tray.chips();
    ASSERT_EQ(ids(before), (QList<QUuid>{a.id, b.id}));

    // Puts a new attachment in front and swaps the two old ones, so a chip can be matched only by
    // id, not by position.
    tray.setAttachments({c, b, a});
    const QList<MiniAttachmentChip *> after = tray.chips();
    ASSERT_EQ(ids(after), (QList<QUuid>{c.id, b.id, a.id}));
    // The pointers are compared, not the contents: b keeps its chip at index 1 and a's chip moves
    // from index 0 to 2. A tray that rebuilt its chips would show the right ids and still fail
    // here.
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[0]);
    // Laid out left to right in list order.
    EXPECT_LT(after[0]->x(), after[1]->x());
    EXPECT_LT(after[1]->x(), after[2]->x());

    tray.setAttachments({b});
    // Only the pointer values are compared; chips that have dropped out are not dereferenced.
    EXPECT_EQ(tray.chips(), QList<MiniAttachmentChip *>{before[1]});
}

TEST_F(ChatBarTrayTest, RemoveAsksForItsIdAndATapReveals)
{
    tray.setAttachments({a, b});
    QSignalSpy removed(&tray, &MiniAttachmentTray::removeRequested);
    MiniAttachmentChip *second = tray.chips()[1];

    QTest::mouseClick(second->findChild<QAbstractButton *>(u"removeAttachment"_s), Qt::LeftButton);
    ASSERT_EQ(removed.count(), 1);
    // The signal's first argument is the id. Since a and b share a name, only the id shows that
    // the second chip was meant.
    EXPECT_EQ(removed.first().first().value<QUuid>(), b.id);
    // The click on the button must not also count as a tap on the chip around it, which would
    // reveal the file.
    EXPECT_TRUE(workspace.revealedFiles.isEmpty());

    // A point near the left edge at half height hits the chip itself and misses the remove button,
    // which is why the removal count below stays at 1.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(12, second->height() / 2));
    EXPECT_EQ(workspace.revealedFiles, QStringList{u"/home/user/notes.txt"_s});
    EXPECT_EQ(removed.count(), 1);

    ChatAttachment remote = chipAttachment(u"page.html"_s);
    // With a web address there is no local path to reveal, so the tap must leave the list at the
    // one entry from before.
    remote.url = QUrl(u"https://example.com/page.html"_s);
    tray.setAttachments({remote});
    QTest::mouseClick(tray.chips()[0], Qt::LeftButton, {}, QPoint(12, 10));
    EXPECT_EQ(workspace.revealedFiles.size(), 1);
}

class ChatBarInputTest : public testing::Test {
protected:
    ChatBarInputField field;

    void SetUp() override
    {
        // A fixed width makes the wrapping depend on the text alone. The height stays the field's
        // own, since the tests measure how it changes.
        field.resize(300, field.height());
        field.show();
        field.setFocus();
    }
};

TEST_F(ChatBarInputTest, ReturnSendsAndShiftReturnBreaksTheLine)
{
    QSignalSpy submitted(&field, &ChatBarInputField::submitted);
    QSignalSpy edited(&field, &ChatBarInputField::textEdited);
    QTest::keyClicks(&field, u"open"_s);
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&field, u"mail"_s);
    EXPECT_EQ(field.text(), u"open\nmail"_s);
    EXPECT_EQ(submitted.count(), 0);
    // Each edit signal carries the whole text so far, not just the character typed.
    EXPECT_EQ(edited.last().first().toString(), u"open\nmail"_s);

    QTest::keyClick(&field, Qt::Key_Return);
    // The keypad's Enter is a different key from Return and arrives with KeypadModifier set. A
    // check that sends only when no modifier is present would miss it.
    QTest::keyClick(&field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submitted.count(), 2);
    // Submitting leaves the text in place: the field does not clear itself.
    EXPECT_EQ(field.text(), u"open\nmail"_s);
    EXPECT_EQ(field.placeholderText(), u"Ask Tavro Agent"_s);
}

TEST_F(ChatBarInputTest, SettingTheTextIsNoEdit)
{
    QSignalSpy edited(&field, &ChatBarInputField::textEdited);
    field.setText(u"from the model"_s);
    field.setText(u"from the model"_s);
    EXPECT_EQ(field.text(), u"from the model"_s);
    // If setText counted as an edit, a listener that writes edits into a model would send the
    // model's own text straight back to it.
    EXPECT_EQ(edited.count(), 0);
    // The cursor ends up behind the text, so further typing continues it instead of going in
    // front.
    EXPECT_EQ(field.textCursor().position(), field.text().size());
}

TEST_F(ChatBarInputTest, GrowsFromOneLineToTwo)
{
    const int one = field.height();
    field.setText(u"first\nsecond"_s);
    const int two = field.height();
    EXPECT_GT(two, one);
    field.setText(u"first\nsecond\nthird\nfourth"_s);
    // Four lines are no taller than two: growth stops at the second line.
    EXPECT_EQ(field.height(), two);
    // Wrapping counts like a line break.
    field.setText(u"word "_s.repeated(40));
    // The line count goes on past the cap, while the height does not. 200 characters cannot fit
    // two lines at a width of 300.
    EXPECT_GT(field.visualLineCount(), 2);
    EXPECT_EQ(field.height(), two);
    field.setText(QString());
    // Emptying the field has to shrink it again, so the height may not merely grow.
    EXPECT_EQ(field.height(), one);
}

} // namespace
