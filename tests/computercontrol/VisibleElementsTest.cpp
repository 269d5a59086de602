/*
 * Checks which parts of an application the service lists, how it numbers them, and which element a
 * number then clicks. The inspection tests build a tree of fake elements under `app`, inspect it
 * and compare the snapshots. The service remembers the numbers of the last inspection that
 * succeeded, so inspect and click calls have to come in the order shown. The timed tests use a
 * manual clock and slow element reads, while two tables check names and frame texts without a
 * tree.
 */
#include "ComputerControlFixture.h"

#include "core/TextUtils.h"
#include "support/Coro.h"

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Kind = ComputerControlError::Kind;

class Inspection : public ComputerControlFixture {
protected:
    // A failed inspection is recorded as a test failure but does not stop the test: value_or turns
    // the error into an empty list, so callers index into the result only after asserting its
    // size.
    QList<AccessibilityElementSnapshot> inspect(int limit = 18)
    {
        auto result = test::await(service.inspectVisibleElements(limit));
        EXPECT_TRUE(result.has_value());
        return result.value_or(QList<AccessibilityElementSnapshot>{});
    }
};

TEST_F(Inspection, NumbersUsefulElementsInPreOrderWithoutGaps)
{
    // The tree yields five numbers: Back 1, History 2, Docs 3, the check box 4 and the pressable
    // label 5. Window, toolbar, image, role-less element, the button named by a space and the
    // plain label are passed over without leaving a gap.
    auto window = app->add(FakeElement::make(u"AXWindow"_s, u"Main"_s));
    auto toolbar = window->add(FakeElement::make(u"AXToolbar"_s));
    auto back = toolbar->add(FakeElement::make(u"AXButton"_s, u"Back"_s));
    // Fractions are cut, not rounded: 10.9 becomes x:10 and 100.7 becomes w:100 in the first
    // snapshot below.
    back->pressable().at(10.9, 20.2, 100.7, 30);
    back->add(FakeElement::make(u"AXImage"_s, u"arrow"_s));         // not useful: no number
    back->add(FakeElement::make(u"AXMenuItem"_s, u"History"_s));    // child after its parent
    window->add(FakeElement::make(u""_s, u"no role"_s))->add(FakeElement::make(u"AXLink"_s, u"Docs"_s));
    window->add(FakeElement::make(u"AXCheckBox"_s, u""_s, u"1"_s));
    // The blank title wins over the value "OK"; the name does not fall back, so the button is
    // skipped.
    window->add(FakeElement::make(u"AXButton"_s, u" "_s, u"OK"_s));  // display name is one space
    window->add(FakeElement::make(u"AXStaticText"_s, u"Label"_s));
    window->add(FakeElement::make(u"AXStaticText"_s, u"Pressable label"_s))->pressable();

    const auto found = inspect();
    ASSERT_EQ(found.size(), 5);
    EXPECT_EQ(found[0], (AccessibilityElementSnapshot{1, u"Button"_s, u"Back"_s, u""_s, u"x:10 y:20 w:100 h:30"_s, true}));
    EXPECT_EQ(found[1].displayName(), u"History"_s);
    EXPECT_EQ(found[1].id, 2);
    EXPECT_EQ(found[1].frameDescription, u"x:10 y:10 w:40 h:20"_s);
    EXPECT_EQ(found[2].displayName(), u"Docs"_s);  // children of a role-less element are walked
    EXPECT_EQ(found[3].role, u"CheckBox"_s);
    EXPECT_EQ(found[3].displayName(), u"1"_s);
    EXPECT_EQ(found[4].displayName(), u"Pressable label"_s);
    for (int i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].id, i + 1);
}

// An element is named by its title, else by the start of its value: an editor's value is
// its whole document, which names nothing in a chat line.
TEST(ElementNames, ATitleOrTheStartOfTheValue)
{
    const QString longLine = QString(u"word "_s).repeated(20);
    // The name is the first line that holds text, trimmed, with an ellipsis when more text
    // follows: the shopping list skips two empty lines and loses its spaces. The paragraph
    // separator U+2029 ends a line just as a newline does. A long line with more text after it is
    // capped one shorter than the same line alone. With neither title nor value, the role serves
    // as the name.
    const struct {
        QString title, value, name;
    } cases[] = {
        {u"Save"_s, u"ignored"_s, u"Save"_s},
        {{}, u"42"_s, u"42"_s},
        {{}, u"line 1\nline 2\nline 3"_s, u"line 1\u2026"_s},
        {{}, u"\n\n  Shopping list  \r\nmilk"_s, u"Shopping list\u2026"_s},
        {{}, u"line 1\u2029line 2"_s, u"line 1\u2026"_s},
        {{}, longLine, text::capped(longLine, AccessibilityElementSnapshot::valueNameLimit)},
        {{}, longLine + u"\nmore"_s, text::capped(longLine, AccessibilityElementSnapshot::valueNameLimit - 1)},
        {{}, {}, u"TextField"_s},
    };
    for (const auto &c : cases) {
        const AccessibilityElementSnapshot e{1, u"TextField"_s, c.title, c.value, {}, true};
        EXPECT_EQ(e.displayName(), c.name) << c.value.toStdString();
        EXPECT_LE(text::graphemeCount(e.displayName()), AccessibilityElementSnapshot::valueNameLimit);
    }
}

TEST_F(Inspection, ApplicationElementCountsOnlyWithThePressAction)
{
    EXPECT_TRUE(inspect().isEmpty());
    app->pressable();
    const auto found = inspect();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].role, u"Application"_s);
}

TEST_F(Inspection, WalksFiveLevelsBelowTheApplicationAndNoDeeper)
{
    // The application is depth 0 and each named group adds one. This chain runs past the limit:
    // the group at depth 5 gets the button "at 6" and the group at depth 6 gets "at 7", both out
    // of reach.
    std::shared_ptr<FakeElement> node = app;
    for (int depth = 1; depth <= 6; ++depth) {
        node = node->add(FakeElement::make(u"AXGroup"_s, u"group"_s));
        if (depth >= 5)
            node->add(FakeElement::make(u"AXButton"_s, u"at %1"_s.arg(depth + 1)));
    }
    // Depth 5 holds the group's button only when the group sits at depth 4.
    std::shared_ptr<FakeElement> shallow = app;
    for (int depth = 1; depth <= 4; ++depth)
        shallow = shallow->add(FakeElement::make(u"AXGroup"_s, u"group"_s));
    shallow->add(FakeElement::make(u"AXButton"_s, u"at 5"_s));

    const auto found = inspect();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].title, u"at 5"_s);
}

// Toolkits wrap every control in unnamed fillers, panels and scroll panes; only levels
// with a name, a value or an action count, so a keypad seven levels down is still read.
TEST_F(Inspection, UnnamedContainersDoNotCountAsLevels)
{
    // The window is level 1. The six unnamed containers add nothing, which puts the "7" button and
    // the "42" field at level 2 although they sit eight nodes below the application.
    auto window = app->add(FakeElement::make(u"AXWindow"_s, u"Calculator"_s));
    std::shared_ptr<FakeElement> node = window;
    for (const char16_t *role : {u"AXFiller", u"AXPanel", u"AXFiller", u"AXScrollArea", u"AXViewport", u"AXPanel"})
        node = node->add(FakeElement::make(QString::fromUtf16(role)));
    node->add(FakeElement::make(u"AXToggleButton"_s, u"7"_s))->pressable();
    node->add(FakeElement::make(u"AXTextField"_s, u""_s, u"42"_s));
    // A named level still counts: four more under the window reach the limit.
    std::shared_ptr<FakeElement> named = window;
    for (int i = 0; i < 4; ++i)
        named = named->add(FakeElement::make(u"AXGroup"_s, u"named"_s))->add(FakeElement::make(u"AXFiller"_s));
    named->add(FakeElement::make(u"AXButton"_s, u"too deep"_s));

    const auto found = inspect();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].displayName(), u"7"_s);
    EXPECT_EQ(found[1].displayName(), u"42"_s);
}

TEST_F(Inspection, ListsOnlyWhatIsShownOnScreen)
{
    auto menu = app->add(FakeElement::make(u"AXMenu"_s, u"File"_s));
    menu->pressable();
    auto closedItem = menu->add(FakeElement::make(u"AXMenuItem"_s, u"Quit"_s)); // a closed menu's item
    closedItem->pressable();
    closedItem->hiddenState = true;
    auto hiddenPanel = app->add(FakeElement::make(u"AXGroup"_s, u"Find bar"_s));
    hiddenPanel->hiddenState = true;
    hiddenPanel->add(FakeElement::make(u"AXButton"_s, u"Find next"_s))->pressable(); // said shown, inside a hidden one
    app->add(FakeElement::make(u"AXTextField"_s, u"Count"_s, u"0"_s))->at(0, 0, 0, 0);  // the hidden spin button
    app->add(FakeElement::make(u"AXButton"_s, u"Flat"_s))->pressable().at(50, 50, 30, 0);
    app->add(FakeElement::make(u"AXButton"_s, u"Off screen"_s))->pressable().at(-2147483648.0, -2147483648.0, 1, 1);
    app->add(FakeElement::make(u"AXButton"_s, u"Far right"_s))->pressable().at(1300, 10, 40, 20);
    // Spans x 1270 to 1310 and y 790 to 810. It counts because part of it overlaps the screen,
    // while the button starting at x 1300 lies wholly beyond the edge.
    app->add(FakeElement::make(u"AXButton"_s, u"Edge"_s))->pressable().at(1270, 790, 40, 20); // partly on screen
    auto noFrame = app->add(FakeElement::make(u"AXButton"_s, u"No frame"_s));
    noFrame->pressable();
    // Without a position nothing shows that the element is on screen, so it is left out rather
    // than assumed visible.
    noFrame->pos.reset();

    const auto found = inspect();
    QStringList names;
    for (const auto &s : found)
        names.append(s.displayName());
    EXPECT_EQ(names, (QStringList{u"File"_s, u"Edge"_s}));
}

TEST_F(Inspection, DeepOnlyTreeGivesAnEmptyListAndIndex)
{
    std::shared_ptr<FakeElement> node = app;
    // Five named groups use up the levels and the button lands on the sixth. The groups themselves
    // get no number, so the walk finds nothing and still succeeds.
    for (int depth = 1; depth <= 5; ++depth)
        node = node->add(FakeElement::make(u"AXGroup"_s, u"group"_s));
    node->add(FakeElement::make(u"AXButton"_s, u"too deep"_s));
    EXPECT_TRUE(inspect().isEmpty());
    EXPECT_EQ(test::await(service.clickElement(1)).error().kind, Kind::elementNotFound);
}

TEST_F(Inspection, StopsAtTheLimitAndLimitZeroEmptiesTheIndex)
{
    for (int i = 0; i < 5; ++i)
        app->add(FakeElement::make(u"AXButton"_s, u"b%1"_s.arg(i)))->pressable();
    EXPECT_EQ(inspect(3).size(), 3);
    EXPECT_EQ(app->kids[3]->presses, 0);
    ASSERT_TRUE(test::await(service.clickElement(3)).has_value());

    // Limit 0 is a successful inspection, not an ignored one. It replaces the three numbers from
    // before, so number 1, valid a moment ago, is now unknown.
    EXPECT_TRUE(inspect(0).isEmpty());
    EXPECT_EQ(test::await(service.clickElement(1)).error(), ComputerControlError::elementNotFound(1));
}

TEST_F(Inspection, FailedChecksKeepThePreviousNumbers)
{
    auto first = app->add(FakeElement::make(u"AXButton"_s, u"Keep"_s));
    first->pressable();
    inspect();

    accessibility.trusted = false;
    EXPECT_EQ(test::await(service.inspectVisibleElements(18)).error().kind, Kind::accessibilityPermissionMissing);
    accessibility.trusted = true;
    const auto front = applications.front;
    applications.front.reset();
    EXPECT_EQ(test::await(service.inspectVisibleElements(18)).error().kind, Kind::noFrontmostApplication);

    applications.front = front;
    ASSERT_TRUE(test::await(service.clickElement(1)).has_value());
    EXPECT_EQ(first->presses, 1);
    EXPECT_EQ(accessibility.trustPrompts.count(true), 0);
}

TEST_F(Inspection, NextInspectionRenumbers)
{
    auto a = app->add(FakeElement::make(u"AXButton"_s, u"A"_s));
    a->pressable();
    inspect();
    // Takes A out of the tree, while the local pointer keeps the object alive so its presses can
    // still be counted.
    app->kids.clear();
    auto b = app->add(FakeElement::make(u"AXButton"_s, u"B"_s));
    b->pressable();
    // The number still points at the first element until the next inspection.
    ASSERT_TRUE(test::await(service.clickElement(1)).has_value());
    EXPECT_EQ(a->presses, 1);
    inspect();
    ASSERT_TRUE(test::await(service.clickElement(1)).has_value());
    EXPECT_EQ(b->presses, 1);
    EXPECT_EQ(a->presses, 1);
}

// Runs an inspection while the manual clock moves in small steps.
class TimedInspection : public Inspection {
protected:
    // Starts the inspection, then moves the clock until the task is ready. Each 10 ms step lets
    // pending sleeps and timeouts come due, so `elapsed` is manual time in steps of 10 ms and
    // stays 0 when the walk ends without waiting. A failed inspection reaches the caller as its
    // error, unlike in inspect().
    std::expected<QList<AccessibilityElementSnapshot>, ComputerControlError> inspectOverTime(CancelToken token = {})
    {
        auto task = service.inspectVisibleElements(18, token);
        const QDateTime start = clock.now();
        while (!task.isReady() && start.msecsTo(clock.now()) < 60000)
            clock.advance(10ms);
        elapsed = std::chrono::milliseconds(start.msecsTo(clock.now()));
        return test::await(std::move(task));
    }
    std::chrono::milliseconds elapsed{0};
    int reads = 0;
};

TEST_F(TimedInspection, AnApplicationThatStopsAnsweringIsNotAskedAgain)
{
    app->add(FakeElement::make(u"AXButton"_s, u"Before"_s))->pressable();
    auto hung = app->add(FakeElement::make(u"AXGroup"_s, u"Hung"_s));
    hung->delay = [this]() -> QCoro::Task<void> { co_await clock.sleep(1h); };
    auto after = app->add(FakeElement::make(u"AXButton"_s, u"After"_s));
    after->pressable();
    after->delay = [this]() -> QCoro::Task<void> {
        ++reads;
        co_return;
    };

    const auto found = inspectOverTime();
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->at(0).title, u"Before"_s);
    // One timeout and no more: a second wait on the silent application would make this longer.
    EXPECT_EQ(elapsed, ComputerControlService::callTimeout);
    EXPECT_EQ(reads, 0);
}

TEST_F(TimedInspection, TheReadsOfOneInspectionShareABudget)
{
    // A list of slow rows, each read taking 100 ms, after the one useful button.
    app->add(FakeElement::make(u"AXButton"_s, u"Press me"_s))->pressable();
    auto list = app->add(FakeElement::make(u"AXList"_s, u"Rows"_s));
    // All rows together would take 50 s, below the 60 s bound in inspectOverTime, so that bound
    // cannot be what ends this walk early.
    for (int i = 0; i < 500; ++i) {
        auto row = list->add(FakeElement::make(u"AXRow"_s, u"row %1"_s.arg(i)));
        row->delay = [this]() -> QCoro::Task<void> {
            ++reads;
            co_await clock.sleep(100ms);
        };
    }
    const auto found = inspectOverTime();
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->at(0).title, u"Press me"_s);
    EXPECT_GE(elapsed, ComputerControlService::readBudget);
    // The upper bound leaves room for one read still under way when the budget runs out.
    EXPECT_LE(elapsed, ComputerControlService::readBudget + ComputerControlService::callTimeout);
    // At 100 ms each, 21 reads are 2.1 s of clock time, far from the 500 rows available.
    EXPECT_LE(reads, 21);
    // What was found before the budget ran out can be clicked.
    EXPECT_TRUE(test::await(service.clickElement(1)).has_value());
}

TEST_F(TimedInspection, CancellingStopsTheWalkKeepingWhatWasFound)
{
    CancelSource cancel;
    app->add(FakeElement::make(u"AXButton"_s, u"First"_s))->pressable();
    auto slow = app->add(FakeElement::make(u"AXButton"_s, u"Slow"_s));
    slow->pressable();
    // Cancels from inside the read, when First is already found and Slow is not. The sleep that
    // follows would take an hour, so the walk has to stop waiting as soon as the token is
    // cancelled.
    slow->delay = [this, &cancel]() -> QCoro::Task<void> {
        cancel.cancel();
        co_await clock.sleep(1h);
    };
    app->add(FakeElement::make(u"AXButton"_s, u"Last"_s))->pressable();
    const auto found = inspectOverTime(cancel.token());
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(elapsed, 0ms);
}

TEST_F(Inspection, FrameDescriptions)
{
    struct Case {
        std::optional<QPointF> pos;
        std::optional<QSizeF> size;
        QString text;
    };
    const qreal inf = std::numeric_limits<qreal>::infinity();
    // Numbers are cut toward zero, so -10.9 gives -10 and -0.5 gives 0 without a minus sign. One
    // missing half makes the whole frame unknown, as does an infinite value or a finite one like
    // 1e300 that is too large for a built-in integer.
    const QList<Case> cases{
        {QPointF(10.9, 20.2), QSizeF(100.7, 30), u"x:10 y:20 w:100 h:30"_s},
        {QPointF(-10.9, -0.5), QSizeF(0, 0), u"x:-10 y:0 w:0 h:0"_s},
        {std::nullopt, QSizeF(1, 1), u"unknown frame"_s},
        {QPointF(1, 1), std::nullopt, u"unknown frame"_s},
        {QPointF(inf, 1), QSizeF(1, 1), u"unknown frame"_s},
        {QPointF(1, 1), QSizeF(1e300, 1), u"unknown frame"_s},
    };
    for (const Case &c : cases) {
        AccessibilityElement::Attributes a;
        a.position = c.pos;
        a.size = c.size;
        EXPECT_EQ(ComputerControlService::frameDescription(a), c.text) << c.text.toStdString();
    }
}

} // namespace
} // namespace tavro::test
