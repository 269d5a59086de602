/*
 * Checks the Agents tab as a whole page: the titles, subtitles and vertical order of its six
 * sections, and that a rebuilt tab takes its content from the model. Both tests go through the
 * fixture, which starts the model, shows the tab and lets events run, so positions are read after
 * layout.
 */
#include "AgentsTabFixture.h"

#include "views/tabs/agents/AgentsComputerUseCard.h"
#include "views/tabs/agents/AgentsRoutinesCard.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/SectionHeader.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

TEST_F(AgentsTabTest, SixSectionsInOrderWithTheirTitles)
{
    AgentsTabView &tab = showTab();
    // The search stops at direct children, so a header nested inside a card is not counted, and
    // each y() is already in the column's coordinates.
    const QList<SectionHeader *> headers =
        tab.frame()->column()->findChildren<SectionHeader *>(QString(), Qt::FindDirectChildrenOnly);
    const std::pair<QString, QString> expected[] = {
        {u"Routines"_s, u"Local scheduled tasks. Tavro asks before a routine runs."_s},
        {u"Skills"_s, u"Reusable Tavro abilities inspired by SKILL packages."_s},
        {u"Agent Swarm"_s,
         u"30 internal specialists split bigger requests, work in parallel, and merge into one safe plan."_s},
        {u"MCP Connectors"_s, u"Connector settings are local. External tools still need explicit permission."_s},
        {u"Social Connectors"_s,
         u"Remote approvals and notifications for Telegram, WhatsApp, Slack, Discord, and Email."_s},
        {u"Advanced Computer Use"_s, u"Native desktop control with confirmation, pause, and hard safety blocks."_s},
    };
    // Stops the test on a mismatch, because the loop and the checks on headers[5] index by this
    // count.
    ASSERT_EQ(headers.size(), std::size(expected));
    // Top to bottom on the page, each header directly above its card.
    for (qsizetype i = 0; i < headers.size(); ++i) {
        EXPECT_EQ(headers[i]->title(), expected[i].first);
        EXPECT_EQ(headers[i]->subtitle(), expected[i].second);
        if (i > 0) {
            EXPECT_GT(headers[i]->y(), headers[i - 1]->y());
        }
    }
    // Cards are mapped into the column's coordinates to make their positions comparable with those
    // of the headers.
    EXPECT_LT(headers[0]->y(), tab.routinesCard()->mapTo(tab.frame()->column(), QPoint()).y());
    EXPECT_LT(tab.routinesCard()->mapTo(tab.frame()->column(), QPoint()).y(), headers[1]->y());
    EXPECT_GT(tab.computerUseCard()->mapTo(tab.frame()->column(), QPoint()).y(), headers[5]->y());
}

// The tab keeps nothing of its own: a new one shows the model as it is now.
TEST_F(AgentsTabTest, ANewTabShowsTheModelAsItIsNow)
{
    start();
    showTab();
    set<AppModel::Field::routineStatus>(u"Ran Morning brief."_s);
    // Destroys the first tab before the second is built, so the text can reach the new one only
    // through the model.
    view.reset();
    AgentsTabView &again = showTab();
    EXPECT_EQ(again.findChild<ElidingLabel *>(u"routineStatus"_s)->text(), u"Ran Morning brief."_s);
}

} // namespace
} // namespace tavro::test
