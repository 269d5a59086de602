/*
 * Checks the small building blocks of the tabs: pills, rows, cards, chips and buttons. Colours and
 * texts are read through accessors or the accessible name, while wrapping, alignment and size are
 * measured after a real layout pass. For that, a widget is sized, shown and given a turn of the
 * event loop, since geometry read earlier may not be final. Widgets added to a host's layout
 * become its children and are deleted with it.
 */
#include "views/components/DetailChip.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyStateCard.h"
#include "views/components/HealthRow.h"
#include "views/components/HistoryPill.h"
#include "views/components/RiskPill.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/SettingsCard.h"
#include "views/components/StatusDot.h"
#include "views/components/StatusPill.h"
#include "views/components/StyledButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

// Long enough to overflow two lines at the widths used below, which the tests for cutting and
// wrapping rely on.
const QString kLongDetail = u"Microphone access is needed for dictation and Live Talk; open the privacy settings, "
                            u"allow this application, then come back and test the microphone again here."_s;

// Lays the widget out at `width` and returns it shown (offscreen).
template <class W>
void showAt(W &widget, int width)
{
    // For a widget with wrapping text the size hint's height does not belong to this width, so
    // heightForWidth is preferred where the widget supports it.
    widget.resize(width, widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height());
    widget.show();
    // Lets posted layout requests and resizes run before the caller reads any geometry.
    QCoreApplication::processEvents();
}

TEST(StatusPill, TextAndColourOfEveryStatus)
{
    const struct {
        AppStatus status;
        QString text;
        NamedColor color;
    } cases[] = {
        {AppStatus::idle, u"Ready"_s, NamedColor::green},
        {AppStatus::listening, u"Listening"_s, NamedColor::mint},
        {AppStatus::thinking, u"Thinking"_s, NamedColor::blue},
        {AppStatus::working, u"Working"_s, NamedColor::blue},
        {AppStatus::waitingForConfirmation, u"Waiting for confirmation"_s, NamedColor::orange},
        {AppStatus::completed, u"Task completed"_s, NamedColor::green},
        {AppStatus::failed, u"Task failed"_s, NamedColor::red},
        {AppStatus::paused, u"Paused"_s, NamedColor::yellow},
        {AppStatus::stopped, u"Stopped"_s, NamedColor::red},
    };
    StatusPill pill;
    for (const auto &c : cases) {
        pill.setStatus(c.status);
        // The pill's word is checked through its accessible name, so what a screen reader reads
        // has to change along with the status.
        EXPECT_EQ(pill.accessibleName(), c.text);
        EXPECT_EQ(StatusPill::color(c.status), c.color) << c.text.toStdString();
    }
    // The pill grows with its word: padding 10 + dot 8 + spacing 6 + text + padding 10.
    pill.setStatus(AppStatus::idle);
    // The idle width is the reference: "Waiting for confirmation" is a longer text than "Ready",
    // so its pill must ask for more room.
    const int ready = pill.sizeHint().width();
    pill.setStatus(AppStatus::waitingForConfirmation);
    EXPECT_GT(pill.sizeHint().width(), ready);
    EXPECT_GE(pill.sizeHint().height(), 8 + 12);
}

TEST(RiskPill, ColourAndWordByLevel)
{
    EXPECT_EQ(RiskPill::color(AgentTask::RiskLevel::low), NamedColor::green);
    EXPECT_EQ(RiskPill::color(AgentTask::RiskLevel::medium), NamedColor::orange);
    EXPECT_EQ(RiskPill::color(AgentTask::RiskLevel::high), NamedColor::red);
    RiskPill pill(AgentTask::RiskLevel::medium);
    EXPECT_EQ(pill.accessibleName(), u"Medium"_s);
    showAt(pill, pill.sizeHint().width());
    const QImage image = pill.grab().toImage();
    // Two pixels below the top edge the sample should hit the fill above the word, not one of its
    // letters.
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, 2)), namedColor(NamedColor::orange));
    EXPECT_NE(QColor(image.pixel(0, 0)), namedColor(NamedColor::orange)) << "the corners are rounded off";
}

TEST(HealthRow, DetailStopsAtTwoLinesAndTitlesKeepOneColumn)
{
    QWidget host;
    auto *stack = new QVBoxLayout(&host);
    auto *shortTitle = new HealthRow(u"Mic"_s, kLongDetail, ReadinessItem::State::warning);
    auto *longTitle = new HealthRow(u"Speech recognition permission"_s, u"Ready"_s, ReadinessItem::State::ready);
    stack->addWidget(shortTitle);
    stack->addWidget(longTitle);
    showAt(host, 360);

    const QStringList lines = shortTitle->detailLabel()->visibleLines();
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(shortTitle->detailLabel()->isElided());
    // Each label's x is relative to its own parent, so both are mapped to the common host before
    // they are compared.
    EXPECT_EQ(shortTitle->detailLabel()->mapTo(&host, QPoint()).x(), longTitle->detailLabel()->mapTo(&host, QPoint()).x());
    // The title column has a fixed width whatever the title, which is what lines up the details of
    // separate rows.
    EXPECT_EQ(longTitle->titleLabel()->width(), HealthRow::kTitleWidth);
    EXPECT_GT(longTitle->titleLabel()->visibleLines().size(), 1) << "a long title wraps in its column";
    EXPECT_EQ(shortTitle->dot()->color(), ViewColor(NamedColor::yellow));
    // The dot has to follow a later state change as well, not just the state given to the
    // constructor.
    shortTitle->setState(ReadinessItem::State::actionNeeded);
    EXPECT_EQ(shortTitle->dot()->color(), ViewColor(NamedColor::red));
}

TEST(EmptyStateCard, LongDetailWrapsOverAllItsLines)
{
    // The detail is doubled so that a leftover line limit would show up as an elided text.
    EmptyStateCard card(u"checklist"_s, u"No active plan yet"_s, kLongDetail + u' ' + kLongDetail);
    showAt(card, 300);
    ElidingLabel *detail = card.detailLabel();
    EXPECT_FALSE(detail->isElided());
    EXPECT_GT(detail->visibleLines().size(), 4);
    // The card must leave room for all of the detail plus 14 above and 14 below it; a height
    // computed for fewer lines would fall short.
    EXPECT_GE(card.height(), detail->height() + 14 * 2);
}

TEST(DetailChip, LongValueStaysOnOneCutLineUnderItsTitle)
{
    DetailChip chip(u"Expected result"_s, kLongDetail, u"checkmark.seal"_s);
    showAt(chip, 220);
    EXPECT_EQ(chip.valueLabel()->visibleLines().size(), 1);
    EXPECT_TRUE(chip.valueLabel()->isElided());
    // The title ends above the value and both start at the same left edge, so they are stacked and
    // not side by side.
    EXPECT_LT(chip.titleLabel()->geometry().bottom(), chip.valueLabel()->geometry().top());
    EXPECT_EQ(chip.titleLabel()->geometry().left(), chip.valueLabel()->geometry().left());
}

TEST(SettingsCard, SpansTheScreenWithItsContentAtTheLeadingEdge)
{
    ScreenFrame frame;
    SettingsCard *card = frame.addSection(u"Routines"_s, u"Saved prompts"_s);
    auto *small = new StyledButton(u"Run"_s, QString(), ButtonStyle::bordered);
    card->addWidget(small);
    frame.resize(600, 400);
    frame.show();
    QCoreApplication::processEvents();
    // The card fills the viewport except for 18 on either side. It is measured against the
    // viewport, since the frame itself can be wider than the area it scrolls.
    EXPECT_EQ(card->width(), frame.viewport()->width() - 2 * 18);
    // The position is relative to the card, so 14 is the card's inner padding.
    EXPECT_EQ(small->geometry().left(), 14);
    // The card stretches across the screen, but a small control inside it must keep its hinted
    // size.
    EXPECT_EQ(small->size(), small->sizeHint());
}

TEST(HistoryPill, EmptyTextStillGetsItsPaddedCapsule)
{
    HistoryPill empty(QString(), NamedColor::green);
    // An empty text has no width of its own, so the 14 that remain are padding alone.
    EXPECT_EQ(empty.sizeHint().width(), 14);
    EXPECT_GT(empty.sizeHint().height(), 8);
    HistoryPill word(u"Completed"_s, NamedColor::green);
    EXPECT_GT(word.sizeHint().width(), 14);
    // The height may not depend on the text, or an empty pill would be lower than its neighbours.
    EXPECT_EQ(word.sizeHint().height(), empty.sizeHint().height());
}

TEST(StyledButton, LabelColourByLookAndRole)
{
    const QColor accent = roleColor(ColorRole::accent, QPalette());
    // The label of a prominent button stays white whatever its role or tint. A bordered one takes
    // its tint if it has one and the primary colour otherwise. Without a tint, a borderless button
    // uses the accent colour, or red when its role is destructive.
    const struct {
        ButtonStyle style;
        ButtonRole role;
        std::optional<ViewColor> tint;
        QColor expected;
    } cases[] = {
        {ButtonStyle::borderedProminent, ButtonRole::normal, std::nullopt, Qt::white},
        {ButtonStyle::borderedProminent, ButtonRole::destructive, NamedColor::red, Qt::white},
        {ButtonStyle::borderless, ButtonRole::normal, std::nullopt, accent},
        {ButtonStyle::borderless, ButtonRole::destructive, std::nullopt, namedColor(NamedColor::red)},
        {ButtonStyle::bordered, ButtonRole::normal, std::nullopt, roleColor(ColorRole::primary, QPalette())},
        {ButtonStyle::bordered, ButtonRole::normal, NamedColor::blue, namedColor(NamedColor::blue)},
        {ButtonStyle::plain, ButtonRole::normal, std::nullopt, roleColor(ColorRole::primary, QPalette())},
    };
    for (const auto &c : cases) {
        StyledButton button(u"Go"_s, u"play.fill"_s, c.style);
        button.setRole(c.role);
        button.setTint(c.tint);
        EXPECT_EQ(button.labelColor(), c.expected) << int(c.style);
    }
}

TEST(StyledButton, ClicksUnlessDisabledAndSpeaksItsHelpWhenSymbolOnly)
{
    // With an empty label there is no text to read out, so the help text has to supply the
    // accessible name as well as the tooltip.
    StyledButton button(QString(), u"trash"_s, ButtonStyle::borderless);
    button.setHelp(u"Delete memory"_s);
    EXPECT_EQ(button.accessibleName(), u"Delete memory"_s);
    EXPECT_EQ(button.toolTip(), u"Delete memory"_s);
    showAt(button, button.sizeHint().width());
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    // The count is still the one from the first click: a disabled button swallows the second.
    EXPECT_EQ(clicks.size(), 1);
}

TEST(StyledButton, FullWidthButtonTakesTheRowAndSmallOnesKeepTheirSize)
{
    QWidget host;
    auto *stack = new QVBoxLayout(&host);
    auto *wide = new StyledButton(u"Pause"_s, u"pause.fill"_s, ButtonStyle::borderless);
    wide->setFillsWidth(true);
    auto *small = new StyledButton(u"Cancel"_s, QString(), ButtonStyle::bordered);
    stack->addWidget(wide);
    // With an alignment set, the layout places the button at its hinted size instead of stretching
    // it over the row.
    stack->addWidget(small, 0, Qt::AlignLeading);
    host.resize(300, 200);
    host.show();
    QCoreApplication::processEvents();
    // The margins come from the style, so they are read from the layout instead of being written
    // as numbers.
    EXPECT_EQ(wide->width(), 300 - stack->contentsMargins().left() - stack->contentsMargins().right());
    EXPECT_EQ(small->size(), small->sizeHint());
    EXPECT_GE(small->height(), 22);
}

// A label is drawn as written: its "&" is read out and is no Alt shortcut.
TEST(StyledButton, AnAmpersandInTheLabelIsReadAndPressesNothing)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    // Qt buttons treat "&" in their text as the mark of an Alt shortcut on the next character.
    // Here that is a space, so an unescaped label would register Alt+Space.
    auto *wipe = new StyledButton(u"Delete Logs & Memory"_s, u"trash"_s, ButtonStyle::bordered);
    column->addWidget(field);
    column->addWidget(wipe);
    window.show();
    window.activateWindow();
    // Qt delivers shortcuts only in an active window. Without this check the test could pass
    // merely because no shortcut was able to fire.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus is kept off the button, since Space presses a focused button even without a
    // shortcut.
    field->setFocus();
    QSignalSpy clicks(wipe, &QAbstractButton::clicked);
    QTest::keyClick(field, Qt::Key_Space, Qt::AltModifier);
    // A shortcut would press it at once and click it a moment later.
    EXPECT_FALSE(wipe->isDown());
    EXPECT_EQ(clicks.size(), 0);
    EXPECT_EQ(wipe->accessibleName(), u"Delete Logs & Memory"_s);
}

} // namespace
