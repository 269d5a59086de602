/*
 * Checks the colour bands of the launch readiness score, and that the compact card and the detail
 * card present the same AppModel summary. One lambda reads the summary anew and compares both
 * cards with it; it runs after each group of model changes until the score reaches 100. Only the
 * compact card is shown, while the detail card is read without being put on screen.
 */
#include "views/components/AdaptiveGridLayout.h"
#include "views/components/ElidingLabel.h"
#include "views/inspector/LaunchReadinessCompactCard.h"
#include "views/tabs/settings/LaunchReadinessDetailCard.h"
#include "views/tabs/settings/LaunchReadinessRow.h"
#include "views/components/LaunchReadinessScore.h"
#include "views/components/SectionHeader.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include "InspectorTestSupport.h"

#include <QTest>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::ModelProbe;

// The scores sit on both sides of each boundary, 85 against 84 and 65 against 64, with the two
// ends of the range added.
TEST(LaunchReadinessScore, GreenFrom85OrangeFrom65RedBelow)
{
    const std::pair<int, NamedColor> cases[] = {
        {100, NamedColor::green}, {85, NamedColor::green}, {84, NamedColor::orange},
        {65, NamedColor::orange}, {64, NamedColor::red},   {0, NamedColor::red},
    };
    for (const auto &[score, color] : cases)
        EXPECT_EQ(launchReadinessScoreColor(score), color) << score;
}

class ReadinessCards : public test::InspectorTest {};

// The score text and its bar share the colour, on both cards, as the model's score moves.
TEST_F(ReadinessCards, CompactCardShowsTheSummaryInTheScoresColour)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    LaunchReadinessCompactCard card(m);
    LaunchReadinessDetailCard detail(m);
    show(card, 300);

    // Expectations come from the summary of the moment, so no score along the way is written down
    // here. The score is returned so that the first and the last can be compared.
    auto check = [&]() -> int {
        const LaunchReadinessSummary summary = m.launchReadiness();
        const ViewColor color = launchReadinessScoreColor(summary.score);
        EXPECT_EQ(card.scoreLabel()->text(), QString::number(summary.score) + u"%"_s);
        EXPECT_EQ(card.scoreLabel()->textColor(), color);
        EXPECT_EQ(card.bar()->tint(), color);
        EXPECT_EQ(card.bar()->value(), summary.score);
        EXPECT_EQ(card.titleLabel()->text(), summary.title);
        // With three of eight items ready, for example, this reads "3/8 checks ready".
        EXPECT_EQ(card.countLabel()->text(), QString::number(summary.readyCount()) + u"/"_s +
                                                 QString::number(summary.items.size()) + u" checks ready"_s);
        EXPECT_EQ(detail.scoreLabel()->text(), QString::number(summary.score) + u"%"_s);
        EXPECT_EQ(detail.scoreLabel()->textColor(), color);
        EXPECT_EQ(detail.bar()->tint(), color);
        EXPECT_EQ(detail.bar()->value(), summary.score);
        EXPECT_EQ(detail.titleLabel()->text(), summary.title);
        EXPECT_EQ(detail.header()->title(), u"Launch Readiness"_s);
        EXPECT_EQ(detail.header()->subtitle(), summary.detail);
        EXPECT_EQ(detail.rowCount(), summary.items.size());
        for (int i = 0; i < detail.rowCount(); ++i) {
            EXPECT_EQ(detail.row(i)->item(), summary.items[i]) << i;
        }
        return summary.score;
    };
    const int first = check();

    // Each step sets up more of what the checks read; the cards follow every one.
    ModelProbe::setProviderTestStatus(m, u"Connected."_s);
    check();
    ModelProbe::set<AppModel::Field::computerControlStatus>(m, u"Ready"_s);
    check();
    ModelProbe::set<AppModel::Field::microphonePermissionState>(m, ReadinessItem::State::ready);
    ModelProbe::set<AppModel::Field::speechPermissionState>(m, ReadinessItem::State::ready);
    ModelProbe::set<AppModel::Field::screenRecordingPermissionState>(m, ReadinessItem::State::ready);
    check();
    ModelProbe::setLaunchAtLogin(m, true, u"Tavro Agent opens at login."_s);
    m.setHasCompletedOnboarding(true);
    m.setShortcutStatus(u"Shortcuts installed."_s);
    const int last = check();
    EXPECT_EQ(last, 100);
    // The ready count comes first in the text, so starting with the number of items means that all
    // of them are ready.
    EXPECT_TRUE(card.countLabel()->text().startsWith(QString::number(m.launchReadiness().items.size()) + u"/"_s));
    // The last score is green, so the first must lie below 85. Otherwise the colour comparisons in
    // check() would have seen a single colour throughout.
    EXPECT_NE(launchReadinessScoreColor(first), launchReadinessScoreColor(last)) << "the colour crossed a boundary";
}

} // namespace
