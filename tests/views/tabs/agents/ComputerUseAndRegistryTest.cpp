/*
 * Checks two cards that draw model state: the computer-use card inside the Agents tab and the tool
 * registry card shown on its own. Most tests start the model, put a report or a tool list into it
 * through the fixture's set(), and read the resulting labels, colours and visibility from the
 * widgets. Some set the value before the card exists and others while it is on screen, so both the
 * first drawing and the later update are covered. The button tests accept either the visible
 * effect or the log line of an operation not built yet.
 */
#include "AgentsTabFixture.h"

#include "views/tabs/tasks/AgentToolRegistryCard.h"
#include "views/tabs/agents/AgentsComputerUseCard.h"
#include "views/components/HealthRow.h"
#include "views/components/HistoryPill.h"
#include "views/components/RiskPill.h"
#include "views/components/StatusDot.h"
#include "views/components/SymbolView.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

// Builds a report with windows named "Window 1" up to the given count, none for 0, and one
// capability in each of four states, so that a single report exercises four symbol colours.
AdvancedComputerUseReport report(bool trusted, int windowCount)
{
    AdvancedComputerUseReport r;
    r.activeApp = u"Text Editor"_s;
    r.accessibilityTrusted = trusted;
    for (int i = 1; i <= windowCount; ++i)
        r.visibleWindows.append(u"Window "_s + QString::number(i));
    using S = ComputerUseCapability::State;
    r.capabilities = {
        {u"read"_s, u"Read UI"_s, u"Reads the focused app."_s, u"text.viewfinder"_s, S::ready},
        {u"click"_s, u"Click"_s, u"Needs Accessibility."_s, u"cursorarrow.click"_s, S::needsPermission},
        {u"type"_s, u"Type"_s, u"Asks first."_s, u"keyboard"_s, S::confirmationRequired},
        {u"drag"_s, u"Drag"_s, u"Later."_s, u"hand.raised"_s, S::planned},
    };
    return r;
}

// The card belongs to the tab, so card() may be called only after showTab() has created the view.
class ComputerUseCardTest : public AgentsTabTest {
protected:
    AgentsComputerUseCard &card() { return *view->computerUseCard(); }
};

TEST_F(ComputerUseCardTest, WithoutAReportOnlyTheButtonsShow)
{
    start();
    // Set explicitly, so the test does not depend on whether a started model already holds a
    // report. It needs start() first, since set() writes through the model pointer.
    set<AppModel::Field::computerUseReport>(std::optional<AdvancedComputerUseReport>{});
    showTab();
    EXPECT_TRUE(card().refreshButton()->isVisible());
    EXPECT_TRUE(card().appsButton()->isVisible());
    EXPECT_EQ(card().refreshButton()->text(), u"Refresh"_s);
    EXPECT_EQ(card().refreshButton()->symbol(), u"arrow.clockwise"_s);
    EXPECT_EQ(card().appsButton()->text(), u"Apps"_s);
    EXPECT_EQ(card().appsButton()->symbol(), u"macwindow.on.rectangle"_s);
    EXPECT_FALSE(card().reportSection()->isVisible());
}

TEST_F(ComputerUseCardTest, AReportShowsAppPermissionCapabilitiesAndFiveWindows)
{
    start();
    // Twelve windows are more than the card lists, so the check further down sees the cut after
    // the fifth.
    set<AppModel::Field::computerUseReport>(std::optional(report(false, 12)));
    showTab();
    ASSERT_TRUE(card().reportSection()->isVisible());
    EXPECT_EQ(card().activeAppRow()->detailLabel()->text(), u"Text Editor"_s);
    EXPECT_EQ(card().activeAppRow()->state(), ReadinessItem::State::ready);
    EXPECT_EQ(card().permissionRow()->titleLabel()->text(), u"Permission"_s);
    EXPECT_EQ(card().permissionRow()->detailLabel()->text(), u"Accessibility needed"_s);
    EXPECT_EQ(card().permissionRow()->dot()->color(), ViewColor(NamedColor::yellow));

    // Fixes the order of the rows and makes sure each id exists before the rows are looked up by
    // id.
    ASSERT_EQ(card().capabilityKeys(), (QList<QString>{u"read"_s, u"click"_s, u"type"_s, u"drag"_s}));
    const std::pair<QString, ViewColor> colours[] = {
        {u"read"_s, NamedColor::green},
        {u"click"_s, NamedColor::orange},
        {u"type"_s, NamedColor::blue},
        {u"drag"_s, ColorRole::secondary},
    };
    for (const auto &[id, colour] : colours)
        EXPECT_EQ(card().capabilityRow(id)->symbolView()->color(), colour) << id.toStdString();
    EXPECT_EQ(card().capabilityRow(u"click"_s)->symbolView()->symbol(), u"cursorarrow.click"_s);
    EXPECT_EQ(card().capabilityRow(u"click"_s)->detailLabel()->text(), u"Needs Accessibility."_s);

    EXPECT_EQ(card().shownWindows(),
              (QStringList{u"Window 1"_s, u"Window 2"_s, u"Window 3"_s, u"Window 4"_s, u"Window 5"_s}));

    // The tab is already showing here, so this checks the update of a live card: the permission
    // turns from yellow to green, and with no windows their whole section hides.
    set<AppModel::Field::computerUseReport>(std::optional(report(true, 0)));
    EXPECT_EQ(card().permissionRow()->detailLabel()->text(), u"Accessibility enabled"_s);
    EXPECT_EQ(card().permissionRow()->dot()->color(), ViewColor(NamedColor::green));
    EXPECT_FALSE(card().windowsSection()->isVisible());
    EXPECT_TRUE(card().shownWindows().isEmpty());
}

// Each button sends a fixed English sentence as if the user had typed it, so the request is looked
// for among the user's chat messages and the queued prompts.
TEST_F(ComputerUseCardTest, TheButtonsSendTheirRequests)
{
    showTab();
    click(card().refreshButton());
    EXPECT_TRUE(requestSubmitted(u"Advanced computer use status."_s));
    click(card().appsButton());
    EXPECT_TRUE(requestSubmitted(u"List running apps."_s));
}

// Shows the registry card as a window of its own, without the Agents tab, so the fixture's view
// stays null in these tests.
class ToolRegistryTest : public AgentsTabTest {
protected:
    AgentToolRegistryCard &showCard(int width = 700)
    {
        if (!model)
            start();
        // Replaces the card of an earlier call, so references and tile pointers taken from that
        // one are no longer valid.
        registry = std::make_unique<AgentToolRegistryCard>(*model);
        // A widget whose height does not depend on its width answers -1 here; the card then gets a
        // height of 1200.
        registry->resize(width, registry->heightForWidth(width) > 0 ? registry->heightForWidth(width) : 1200);
        registry->show();
        settle();
        return *registry;
    }

    // Needs showCard() first. A missing title is recorded as a failure and yields null, so the
    // caller has to check the pointer before using it.
    AgentToolTile *tileTitled(const QString &title)
    {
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
        // Each case has its own harness rather than the fixture's, because the provider settings
        // are handed over at start. The card is declared later and so is destroyed before its
        // model.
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
        ASSERT_EQ(card.tileCount(), m.agentTools().size());
        // Guards the access to tile 0, which is expected to be the chat tool.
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
    // This local hides the fixture's click() for the rest of the test.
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
    // A copy of the model's list: the edits below reach the card only when set() stores it again.
    QList<AgentToolDescriptor> tools = model->agentTools();
    ASSERT_FALSE(tools.isEmpty());
    AgentToolTile *first = card.tile(0);
    // Flipped rather than set to a fixed value, so the tool changes whichever way it started; the
    // expected dot colour is derived from the same flag.
    tools[0].isEnabled = !tools[0].isEnabled;
    tools[0].status = u"Changed"_s;
    tools[0].confirmationPolicy = AgentToolDescriptor::ConfirmationPolicy::beforeExternalAction;
    set<AppModel::Field::agentTools>(tools);
    // The same pointer means the tile was updated in place, not replaced by a new one.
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
    // Widths on both sides of each step: two columns need 2 x 220 + 10 = 450, so 449 still gives
    // one; three need 3 x 220 + 2 x 10 = 680, so 679 still gives two.
    const std::pair<int, int> cases[] = {{449, 1}, {450, 2}, {679, 2}, {680, 3}};
    for (const auto &[content, columns] : cases) {
        SCOPED_TRACE(content);
        // The card is 28 wider than its content, so a content width of 450 means a card of 478.
        // The single-column case confirms this, as its tile must fill the content width exactly.
        AgentToolRegistryCard &card = showCard(content + 28);
        // Tiles in one column share their left edge, so the number of distinct x positions is the
        // number of columns.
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
    // Created after the card is shown, so changes announced during start and set-up do not count
    // as the refresh.
    QSignalSpy spy(model, &AppModel::changed);
    click(card.refreshButton());
    // The signal's first argument names the changed field; other fields may change as well, so one
    // match is enough.
    const bool rebuilt = std::ranges::any_of(spy, [](const QList<QVariant> &args) {
        return args.value(0).value<AppModel::Field>() == AppModel::Field::agentTools;
    });
    EXPECT_TRUE(placeholderCalled("refreshAgentTools") || rebuilt);
}

} // namespace
} // namespace tavro::test
