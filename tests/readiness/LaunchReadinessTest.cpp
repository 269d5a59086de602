/*
 * Checks the launch score with its headline and detail, and the texts of the categories in both
 * directions. items() builds a list with a chosen number of entries per state, and
 * scoreLaunchReadiness turns it into the summary that is compared. A ready item counts two points
 * and a warning one, out of two points per item.
 */
#include "services/LaunchReadiness.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = ReadinessItem::State;
using Category = LaunchReadinessItem::Category;

// Ids come from the running size and so differ within a list, and the categories take turns. The
// warnings go in first, so the ready count cannot depend on ready items leading the list.
QList<LaunchReadinessItem> items(int ready, int warning, int actionNeeded)
{
    QList<LaunchReadinessItem> out;
    const auto add = [&](int count, State state) {
        for (int i = 0; i < count; ++i)
            out.append({u"check"_s + QString::number(out.size()), u"Check"_s, u"Detail"_s, state,
                        Category(out.size() % 6)});
    };
    add(warning, State::warning);
    add(ready, State::ready);
    add(actionNeeded, State::actionNeeded);
    return out;
}

TEST(LaunchReadiness, ScoresAndHeadlines)
{
    struct Case {
        int ready, warning, actionNeeded;
        int score;
        QString title;
    };
    // With 11 ready of 12, 22 of 24 points are 91.67 and round to 92. The headline changes at 85
    // and at 65, and an empty list scores 0 instead of dividing by zero.
    const Case cases[] = {
        {12, 0, 0, 100, u"Launch-ready foundation"_s}, {11, 0, 1, 92, u"Launch-ready foundation"_s},
        {8, 2, 2, 75, u"Almost ready"_s},              {5, 3, 0, 81, u"Almost ready"_s},
        {5, 1, 2, 69, u"Almost ready"_s},              {5, 0, 3, 63, u"Needs setup"_s},
        {0, 0, 0, 0, u"Needs setup"_s},                {0, 0, 12, 0, u"Needs setup"_s},
        // 17 of 20 points is exactly 85; 13 of 20 exactly 65
        {7, 3, 0, 85, u"Launch-ready foundation"_s},   {3, 7, 0, 65, u"Almost ready"_s},
        // 1 of 8 points is 12.5, rounded away from zero
        {0, 1, 3, 13, u"Needs setup"_s},
    };
    for (const Case &c : cases) {
        const QList<LaunchReadinessItem> list = items(c.ready, c.warning, c.actionNeeded);
        const LaunchReadinessSummary s = scoreLaunchReadiness(list);
        EXPECT_EQ(s.score, c.score) << c.ready << "/" << c.warning << "/" << c.actionNeeded;
        EXPECT_EQ(s.title, c.title) << c.score;
        EXPECT_EQ(s.readyCount(), c.ready);
        EXPECT_EQ(s.items, list);
    }
    EXPECT_EQ(scoreLaunchReadiness(items(12, 0, 0)).detail, u"Tavro is ready for serious local testing."_s);
    EXPECT_EQ(scoreLaunchReadiness(items(8, 2, 2)).detail, u"A few setup items still reduce reliability."_s);
    EXPECT_EQ(scoreLaunchReadiness({}).detail, u"Finish the action-needed items before relying on Tavro."_s);
}

TEST(LaunchReadiness, CategoryTexts)
{
    // Indexed by the enum's number, so the order here must follow the declaration of Category.
    const QStringList texts{u"AI"_s, u"Voice"_s, u"Permissions"_s, u"Safety"_s, u"Background"_s, u"Product"_s};
    for (Category c : allCases<Category>()) {
        EXPECT_EQ(toText(c), texts[int(c)]);
        EXPECT_EQ(enumFromText<Category>(texts[int(c)]), c);
    }
    // Reading a text back is exact: other capitals or a trailing space give no category.
    EXPECT_EQ(enumFromText<Category>(u"ai"), std::nullopt);
    EXPECT_EQ(enumFromText<Category>(u"Product "), std::nullopt);
}

} // namespace
