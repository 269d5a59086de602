/*
 * Runs the real inspection and the real result reader one after the other over a fake
 * accessibility tree. The inspection numbers the elements of the front application, and the reader
 * filters them into a shorter list with its own numbering. Each result also carries the
 * inspection's number, and that is the one to pass to clickElement. The tests follow this second
 * number from the tree to the press, and check the limits of both stages.
 */
#include "services/BrowserUseService.h"
#include "services/ComputerControlService.h"

#include "support/Coro.h"
#include "support/FakeAccessibility.h"
#include "support/FakeInputEvents.h"
#include "support/FakeRunningApplications.h"
#include "support/FakeWindowList.h"
#include "support/FakeWorkspace.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

using Kind = BrowserResultCandidate::Kind;
using test::FakeElement;

// The results are read from what the computer-control service inspected, and a result's
// element number is the one its click takes.
class BrowserResultsFromInspection : public ::testing::Test {
protected:
    // The process id ties the two fakes together: the front application is known by it, and the
    // element tree is stored under it. Tests then hang their windows on app.
    BrowserResultsFromInspection()
    {
        RunningApplication &front = applications.add(u"Browser"_s);
        applications.front = front;
        app = FakeElement::make(u"AXApplication"_s, u"Browser"_s);
        accessibility.applications[front.processId] = app;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed
    // inspection is reported and then read as an empty list, so the caller can go on.
    QList<BrowserResultCandidate> inspectAndRead(int limit = 20)
    {
        const auto snapshots = test::await(control.inspectVisibleElements(limit));
        EXPECT_TRUE(snapshots.has_value());
        return browser.readResultCandidates(snapshots.value_or(QList<AccessibilityElementSnapshot>{}));
    }

    test::FakeAccessibility accessibility;
    test::FakeRunningApplications applications;
    test::FakeWindowList windows;
    test::FakeInputEvents input;
    ManualClock clock;
    // Built from the fakes above it and handed by pointer to browser below. Members are destroyed
    // in reverse order, so it outlives the service that points to it.
    ComputerControlService control{accessibility, applications, windows, input, clock};
    test::FakeWorkspace workspace;
    AutomationService automation{workspace};
    BrowserUseService browser{automation, &control};
    std::shared_ptr<FakeElement> app;
};

TEST_F(BrowserResultsFromInspection, ResultsKeepTheInspectionNumbersAndOpenTheRightElement)
{
    // The window itself takes no number, so the OK button is element 1.
    auto window = app->add(FakeElement::make(u"AXWindow"_s, u"Search"_s));
    auto ok = window->add(FakeElement::make(u"AXButton"_s, u"OK"_s));
    ok->pressable();                                                                      // 1: too short
    window->add(FakeElement::make(u"AXTextField"_s, u""_s, u"cheap trains"_s)); // 2: not pressable
    auto first = window->add(FakeElement::make(u"AXLink"_s, u"Example Domain\nexample.com"_s));
    first->pressable();                                                                   // 3
    auto twin = window->add(FakeElement::make(u"AXLink"_s, u"EXAMPLE DOMAIN example.com"_s));
    twin->pressable();                                                                    // 4: same title
    window->add(FakeElement::make(u"AXLink"_s, u"Annual report.pdf"_s, u"https://example.org/r"_s));
    // 5: a link that cannot be pressed still counts
    auto next = window->add(FakeElement::make(u"AXButton"_s, u"Next"_s));
    next->pressable();                                                                    // 6
    auto video = window->add(FakeElement::make(u"AXGroup"_s, u"Watch the trailer"_s));
    video->pressable();                                                                   // 7

    const auto results = inspectAndRead();
    // The fields are result number, element number, title, kind and whether it can be pressed.
    // Elements 1, 2 and 4 are dropped, so result 2 is element 5 and the two numberings drift
    // apart. The line break in the first title has become a space, and the titles of 3 and 4 count
    // as equal despite their case.
    const QList<BrowserResultCandidate> expected{
        {1, 3, u"Example Domain example.com"_s, Kind::website, true},
        {2, 5, u"Annual report.pdf"_s, Kind::document, false},
        {3, 6, u"Next"_s, Kind::pageControl, true},
        {4, 7, u"Watch the trailer"_s, Kind::media, true},
    };
    EXPECT_EQ(results, expected);
    EXPECT_EQ(results[0].summary(), u"#1 Website: Example Domain example.com"_s);
    EXPECT_EQ(browser.computerControl(), &control);

    // Opening result 3 presses the element the inspection numbered 6.
    ASSERT_TRUE(test::await(control.clickElement(results[2].elementID)).has_value());
    // The click was given element number 6. Passing the result's own number, 3, would have pressed
    // the first link instead.
    EXPECT_EQ(next->presses, 1);
    EXPECT_EQ(first->presses + twin->presses + ok->presses + video->presses, 0);
}

TEST_F(BrowserResultsFromInspection, TwentyInspectedElementsGiveTheFirstTenResults)
{
    // Forty links exceed both limits, so first the inspection cuts the list to 20 and then the
    // reader cuts it to 10.
    auto window = app->add(FakeElement::make(u"AXWindow"_s, u"Results"_s));
    for (int i = 1; i <= 40; ++i)
        window->add(FakeElement::make(u"AXLink"_s, u"Result %1"_s.arg(i)))->pressable();

    // Called directly and not through inspectAndRead, because the snapshots are needed below to
    // compare their ids with those of the results.
    const auto snapshots = test::await(control.inspectVisibleElements(20));
    ASSERT_TRUE(snapshots.has_value());
    EXPECT_EQ(snapshots->size(), 20);
    const auto results = browser.readResultCandidates(*snapshots);
    ASSERT_EQ(results.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(results[i].id, i + 1);
        EXPECT_EQ(results[i].elementID, snapshots->at(i).id);
        EXPECT_EQ(results[i].title, u"Result %1"_s.arg(i + 1));
    }
}

TEST_F(BrowserResultsFromInspection, NothingInspectedGivesNoResults)
{
    // The application element has no children here. The helper also expects the inspection to
    // succeed, so an empty window is an empty list and not an error.
    EXPECT_TRUE(inspectAndRead().isEmpty());
}

} // namespace
} // namespace tavro
