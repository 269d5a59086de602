/*
 * Checks the card that shows the model's agent tools as tiles: their texts and colours, how they
 * follow a changed list, how many columns fit, and what the refresh button sets off. Tests start
 * the model, build a card over it and read the tiles' labels and pills. Changes go in through the
 * model and are read back from the card.
 */
#include "views/tabs/agents/AgentsTabFixture.h"

#include "views/tabs/tasks/AgentToolRegistryCard.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

class ToolRegistryTest : public AgentsTabTest {
protected:
    AgentToolRegistryCard &showCard(int width = 700)
    {
        // A test that already called start() keeps its model, so one it has changed is not
        // replaced here.
        if (!model)
            start();
        // A second call destroys the earlier card, so references and tile pointers taken from it
        // must not be used afterwards.
        registry = std::make_unique<AgentToolRegistryCard>(*model);
        // A widget without a height for its width reports a value of zero or less; 1200 then
        // stands in.
        registry->resize(width, registry->heightForWidth(width) > 0 ? registry->heightForWidth(width) : 1200);
        registry->show();
        settle();
        return *registry;
    }

    AgentToolTile *tileTitled(const QString &title)
    {
        // The first tile with the title wins. Without a match the test is marked failed but goes
        // on, so callers must check for null before using the result.
        for (int i = 0; i < registry->tileCount(); ++i) {
            if (registry->tile(i)->titleLabel()->text() == title)
                return registry->tile(i);
        }
        ADD_FAILURE() << "no tile " << title.toStdString();
        return nullptr;
    }

    std::unique_ptr<AgentToolRegistryCard> registry;
};

// A chat answer needs a saved key and a chosen model; with both the tile turns green.
TEST_F(ToolRegistryTest, TilesInBothSetupStates)
{
    const struct {
        bool configured;
        NamedColor colour;
        QString status;
    } cases[] = {
        {false, NamedColor::orange, u"Add provider \u2022 No confirmation"_s},
        {true, NamedColor::green, u"Ready \u2022 No confirmation"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.configured);
        // Each case has its own harness, because the provider setup is handed over at start. It is
        // declared before the card, so the card is destroyed first.
        ModelHarness h;
        ModelHarness::Given given;
        if (c.configured) {
            ProviderConfiguration config = ProviderConfiguration::defaultConfiguration();
            config.modelName = u"fixture-model"_s;
            given.providerConfig = config;
            given.providerKey = u"fixture-key"_s;
        }
        AppModel &m = h.start(given);
        AgentToolRegistryCard card(m);
        card.resize(700, 1400);
        card.show();
        settle();
        // These two assertions end the test before tile(0) is read from an empty card.
        ASSERT_EQ(card.tileCount(), m.agentTools().size());
        ASSERT_GT(card.tileCount(), 0);
        AgentToolTile *chat = card.tile(0);
        EXPECT_EQ(chat->titleLabel()->text(), u"Answer in Chat"_s);
        EXPECT_EQ(chat->dot()->color(), ViewColor(c.colour));
        EXPECT_EQ(chat->statusLabel()->text(), c.status);
        EXPECT_EQ(chat->statusLabel()->textColor(), ViewColor(c.colour));
        EXPECT_EQ(chat->permissionPill()->text(), u"AI provider"_s);
        EXPECT_EQ(chat->toolsetPill()->text(), u"Core"_s);
    }
}

TEST_F(ToolRegistryTest, AClickToolWithoutAccessibilityReadsAsTheRegistrySays)
{
    start();
    AgentToolRegistryCard &card = showCard();
    EXPECT_EQ(card.refreshButton()->text(), u"Refresh"_s);
    EXPECT_EQ(card.refreshButton()->symbol(), u"arrow.clockwise"_s);
    AgentToolTile *click = tileTitled(u"Click Element"_s);
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->dot()->color(), ViewColor(NamedColor::orange));
    EXPECT_EQ(click->riskPill()->level(), AgentTask::RiskLevel::high);
    EXPECT_EQ(click->toolsetPill()->text(), u"Computer Use"_s);
    EXPECT_EQ(click->toolsetPill()->color(), ViewColor(NamedColor::blue));
    EXPECT_EQ(click->permissionPill()->text(), u"Accessibility"_s);
    EXPECT_EQ(click->permissionPill()->color(), ViewColor(ColorRole::secondary));
    EXPECT_EQ(click->statusLabel()->text(), u"Needs Accessibility \u2022 Always confirm"_s);
    EXPECT_EQ(click->statusLabel()->textColor(), ViewColor(NamedColor::orange));
}

// A changed tool redraws in its tile; an emptied list leaves the header and no tiles.
TEST_F(ToolRegistryTest, TilesFollowTheList)
{
    start();
    AgentToolRegistryCard &card = showCard();
    // This is a copy: edits to it reach the card only through set() below.
    QList<AgentToolDescriptor> tools = model->agentTools();
    ASSERT_FALSE(tools.isEmpty());
    AgentToolTile *first = card.tile(0);
    // Flipping the flag makes a real change whichever state the tool started in; the expected
    // colour below is taken from the flipped value.
    tools[0].isEnabled = !tools[0].isEnabled;
    tools[0].status = u"Changed"_s;
    tools[0].confirmationPolicy = AgentToolDescriptor::ConfirmationPolicy::beforeExternalAction;
    set<AppModel::Field::agentTools>(tools);
    // The tile is updated in place, so the pointer taken before the change still serves the checks
    // that follow.
    EXPECT_EQ(card.tile(0), first);
    EXPECT_EQ(first->statusLabel()->text(), u"Changed \u2022 Before external action"_s);
    EXPECT_EQ(first->dot()->color(), ViewColor(tools[0].isEnabled ? NamedColor::green : NamedColor::orange));

    set<AppModel::Field::agentTools>(QList<AgentToolDescriptor>{});
    EXPECT_EQ(card.tileCount(), 0);
    EXPECT_TRUE(card.refreshButton()->isVisible());
}

// n columns need n x 220 + (n - 1) x 10 points of the card's content width.
TEST_F(ToolRegistryTest, ColumnsFitTheContentWidth)
{
    start();
    // Two columns need 2 x 220 + 10 = 450 and three need 3 x 220 + 2 x 10 = 680; one point less
    // loses a column.
    const std::pair<int, int> cases[] = {{449, 1}, {450, 2}, {679, 2}, {680, 3}};
    for (const auto &[content, columns] : cases) {
        SCOPED_TRACE(content);
        // The card is 28 points wider than its content, so 449 asks for a card of 477.
        AgentToolRegistryCard &card = showCard(content + 28);
        // Tiles in one column share their x, so the number of distinct values is the number of
        // columns.
        QSet<int> lefts;
        for (int i = 0; i < card.tileCount(); ++i)
            lefts.insert(card.tile(i)->x());
        EXPECT_EQ(lefts.size(), columns);
        if (columns == 1) {
            EXPECT_EQ(card.tile(0)->width(), content);
        }
    }
}

TEST_F(ToolRegistryTest, RefreshRebuildsTheList)
{
    start();
    AgentToolRegistryCard &card = showCard();
    // The spy starts after the card is shown, so only signals from the click onwards are counted.
    QSignalSpy spy(model, &AppModel::changed);
    click(card.refreshButton());
    const bool rebuilt = std::ranges::any_of(spy, [](const QList<QVariant> &args) {
        return args.value(0).value<AppModel::Field>() == AppModel::Field::agentTools;
    });
    // Either outcome passes: the named placeholder was called, or the model announced a change of
    // its tool list.
    EXPECT_TRUE(placeholderCalled("refreshAgentTools") || rebuilt);
}

} // namespace
} // namespace tavro::test
