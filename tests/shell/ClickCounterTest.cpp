/*
 * Checks how ClickCounter numbers presses within a series, driving it with a hand-set clock so
 * that no test waits in real time. A table of press sequences covers time gaps and movement, and a
 * separate test covers a clock that runs backwards.
 */
#include "windows/ClickCounter.h"

#include <QList>

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

struct Press {
    std::chrono::milliseconds after; // since the previous press
    QPointF at;
};

TEST(ClickCounter, CountsPressesOfOneSeriesAndRoutesThem)
{
    struct Case {
        const char *what;
        QList<Press> presses;
        QList<int> counts;
    };
    // The time limit is exclusive: a gap of 399ms continues the series, 400ms starts a new one. In
    // the last case the presses fall at 0, 100, 600 and 700ms, and the 500ms gap resets the count,
    // giving 1, 2, 1, 2.
    const Case cases[] = {
        {"single click", {{0ms, {10, 10}}}, {1}},
        {"double click", {{0ms, {10, 10}}, {200ms, {10, 10}}}, {1, 2}},
        {"triple click", {{0ms, {10, 10}}, {150ms, {10, 10}}, {150ms, {11, 10}}}, {1, 2, 3}},
        {"too slow: two clicks", {{0ms, {10, 10}}, {400ms, {10, 10}}}, {1, 1}},
        {"just in time", {{0ms, {10, 10}}, {399ms, {10, 10}}}, {1, 2}},
        {"moved away: two clicks", {{0ms, {10, 10}}, {100ms, {30, 10}}}, {1, 1}},
        {"a slow third press starts again", {{0ms, {10, 10}}, {100ms, {10, 10}}, {500ms, {10, 10}}, {100ms, {10, 10}}},
         {1, 2, 1, 2}},
    };
    for (const Case &c : cases) {
        // A new clock and counter for each case keep one series from running into the next.
        ManualClock clock;
        ClickCounter counter(clock, 400ms, 5);
        QList<int> counts;
        for (const Press &p : c.presses) {
            clock.advance(p.after);
            counts.append(counter.press(p.at));
        }
        EXPECT_EQ(counts, c.counts) << c.what;
    }
    // The first press of a series opens the chat bar; every later one starts listening too.
    EXPECT_FALSE(ClickCounter::isDoubleClick(1));
    EXPECT_TRUE(ClickCounter::isDoubleClick(2));
    EXPECT_TRUE(ClickCounter::isDoubleClick(3));
}

TEST(ClickCounter, ClockGoingBackStartsANewSeries)
{
    ManualClock clock;
    ClickCounter counter(clock, 400ms, 5);
    EXPECT_EQ(counter.press({0, 0}), 1);
    // The gap is now -100ms, which a bare "less than 400ms" test would accept and count as 2. The
    // point is unchanged, so only time can cause the restart.
    clock.setNow(clock.now().addMSecs(-100));
    EXPECT_EQ(counter.press({0, 0}), 1);
}

} // namespace
