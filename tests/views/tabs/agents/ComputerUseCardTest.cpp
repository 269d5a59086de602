#include "AgentsTabFixture.h"

#include "views/tabs/agents/AgentsComputerUseCard.h"
#include "views/components/HealthRow.h"
#include "views/components/HistoryPill.h"
#include "views/components/RiskPill.h"
#include "views/components/StatusDot.h"
#include "views/components/SymbolView.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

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

class ComputerUseCardTest : public AgentsTabTest {
protected:
    AgentsComputerUseCard &card() { return *view->computerUseCard(); }
};

TEST_F(ComputerUseCardTest, WithoutAReportOnlyTheButtonsShow)
{
    start();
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
    set<AppModel::Field::computerUseReport>(std::optional(report(false, 12)));
    showTab();
    ASSERT_TRUE(card().reportSection()->isVisible());
    EXPECT_EQ(card().activeAppRow()->detailLabel()->text(), u"Text Editor"_s);
    EXPECT_EQ(card().activeAppRow()->state(), ReadinessItem::State::ready);
    EXPECT_EQ(card().permissionRow()->titleLabel()->text(), u"Permission"_s);
    EXPECT_EQ(card().permissionRow()->detailLabel()->text(), u"Accessibility needed"_s);
    EXPECT_EQ(card().permissionRow()->dot()->color(), ViewColor(NamedColor::yellow));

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

    set<AppModel::Field::computerUseReport>(std::optional(report(true, 0)));
    EXPECT_EQ(card().permissionRow()->detailLabel()->text(), u"Accessibility enabled"_s);
    EXPECT_EQ(card().permissionRow()->dot()->color(), ViewColor(NamedColor::green));
    EXPECT_FALSE(card().windowsSection()->isVisible());
    EXPECT_TRUE(card().shownWindows().isEmpty());
}

TEST_F(ComputerUseCardTest, TheButtonsSendTheirRequests)
{
    showTab();
    click(card().refreshButton());
    EXPECT_TRUE(requestSubmitted(u"Advanced computer use status."_s));
    click(card().appsButton());
    EXPECT_TRUE(requestSubmitted(u"List running apps."_s));
}

} // namespace
} // namespace tavro::test
