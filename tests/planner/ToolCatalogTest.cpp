/*
 * Checks the tool catalog shown to the user and the texts of its enums. The catalog tests build a
 * setup state, pass it to AgentToolCatalog::descriptors and read the returned rows by position, so
 * row order is part of what they pin down. Some columns follow the setup (status, enabled, one
 * row's risk) and are checked for several states; the rest are compared with a fixed table. The
 * last test covers the enum texts and their JSON form, where an unknown value must read as no
 * value.
 */
#include "models/AgentToolDescriptorJson.h"
#include "services/AgentToolCatalog.h"

#include <QJsonValue>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using Risk = AgentTask::RiskLevel;
using Permission = AgentToolDescriptor::Permission;
using Policy = AgentToolDescriptor::ConfirmationPolicy;

namespace {

// The order matters as much as the names: later checks address rows by index, where 0 is
// chat_answer, 6 look_at_screen, 7 agent_swarm, 8 mcp_connectors and 9 social_connectors.
// Inserting a row shifts those indexes.
const QStringList expectedIds{u"chat_answer"_s,    u"open_app"_s,      u"search_web"_s,    u"inspect_ui"_s,
                              u"click_element"_s,  u"type_text"_s,     u"look_at_screen"_s, u"agent_swarm"_s,
                              u"mcp_connectors"_s, u"social_connectors"_s};

// Reduces the rows to their ids, so that one list comparison covers count, order and identity.
QStringList ids(const QList<AgentToolDescriptor> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out.append(row.id);
    return out;
}

TEST(ToolCatalog, NothingSetUp)
{
    const auto rows = AgentToolCatalog::descriptors({});
    // This has to stop the test on a mismatch, since the loop below uses the row index to read
    // statuses and enabled.
    ASSERT_EQ(ids(rows), expectedIds);
    const QStringList statuses{u"Add provider"_s,         u"Ready"_s,         u"Ready"_s,
                               u"Needs Accessibility"_s,  u"Needs Accessibility"_s, u"Needs Accessibility"_s,
                               u"Needs an X11 session"_s, u"Add provider"_s, u"No connector enabled"_s,
                               u"No social account connected"_s};
    // With no setup just open_app and search_web can run; they are also the two rows whose
    // permission is none and that show "Ready" here.
    const bool enabled[] = {false, true, true, false, false, false, false, false, false, false};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].status, statuses[i]) << rows[i].id.toStdString();
        EXPECT_EQ(rows[i].isEnabled, enabled[i]) << rows[i].id.toStdString();
    }
    // The risk of the MCP row moves with the setup: medium while no connector is enabled, high
    // once one is, as the next test shows.
    EXPECT_EQ(rows[8].risk, Risk::medium);
}

TEST(ToolCatalog, EverythingSetUp)
{
    const auto rows = AgentToolCatalog::descriptors({.hasProvider = true,
                                                     .accessibilityReady = true,
                                                     .screenRecordingReady = true,
                                                     .mcpEnabledCount = 1,
                                                     .socialEnabledCount = 3});
    ASSERT_EQ(ids(rows), expectedIds);
    for (const auto &row : rows)
        EXPECT_TRUE(row.isEnabled) << row.id.toStdString();
    // The two connector rows are left out because their status is a count and never the word
    // "Ready".
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7})
        EXPECT_EQ(rows[i].status, u"Ready"_s) << rows[i].id.toStdString();
    EXPECT_EQ(rows[8].status, u"1 enabled"_s);
    EXPECT_EQ(rows[8].risk, Risk::high);
    EXPECT_EQ(rows[9].status, u"3 connected"_s);
}

TEST(ToolCatalog, FixedColumnsOfEachRow)
{
    const auto rows = AgentToolCatalog::descriptors({});
    struct Fixed {
        const char16_t *title;
        const char16_t *toolset;
        Risk risk;
        Permission permission;
        Policy policy;
    };
    // Listed in catalog order, one entry per row. The values are those of an empty setup, which is
    // why the MCP row has medium risk here.
    const Fixed fixed[] = {
        {u"Answer in Chat", u"Core", Risk::low, Permission::aiProvider, Policy::never},
        {u"Open App", u"Desktop", Risk::medium, Permission::none, Policy::beforeAction},
        {u"Search Web", u"Browser", Risk::medium, Permission::none, Policy::beforeAction},
        {u"Inspect UI", u"Computer Use", Risk::low, Permission::accessibility, Policy::never},
        {u"Click Element", u"Computer Use", Risk::high, Permission::accessibility, Policy::always},
        {u"Type Text", u"Computer Use", Risk::high, Permission::accessibility, Policy::always},
        {u"Look At Screen", u"Vision", Risk::medium, Permission::screenRecording, Policy::beforeAction},
        {u"Agent Swarm", u"Agents", Risk::low, Permission::aiProvider, Policy::never},
        {u"MCP Connectors", u"Connectors", Risk::medium, Permission::externalAccount, Policy::beforeExternalAction},
        {u"Social Connectors", u"Social", Risk::high, Permission::externalAccount, Policy::always},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id.toStdString());
        EXPECT_EQ(rows[i].title, QString::fromUtf16(fixed[i].title));
        EXPECT_EQ(rows[i].toolset, QString::fromUtf16(fixed[i].toolset));
        EXPECT_EQ(rows[i].risk, fixed[i].risk);
        EXPECT_EQ(rows[i].permission, fixed[i].permission);
        EXPECT_EQ(rows[i].confirmationPolicy, fixed[i].policy);
        EXPECT_FALSE(rows[i].summary.isEmpty());
    }
    EXPECT_EQ(rows[9].summary, u"Prepares Telegram, WhatsApp, and Slack notification/approval channels."_s);
}

TEST(ToolCatalog, ScreenRowNeedsTheProviderButOnlyItsPermissionShows)
{
    // The row is enabled by two conditions but its status reports one. With screen recording and
    // no provider it says "Ready" and still stays disabled.
    const auto screenOnly = AgentToolCatalog::descriptors({.screenRecordingReady = true});
    EXPECT_FALSE(screenOnly[6].isEnabled);
    EXPECT_EQ(screenOnly[6].status, u"Ready"_s);

    const auto providerOnly = AgentToolCatalog::descriptors({.hasProvider = true});
    EXPECT_FALSE(providerOnly[6].isEnabled);
    EXPECT_EQ(providerOnly[6].status, u"Needs an X11 session"_s);
    EXPECT_TRUE(providerOnly[0].isEnabled);
    EXPECT_TRUE(providerOnly[7].isEnabled);
}

TEST(ToolCatalog, ConnectorCounts)
{
    // No provider is set here, and the social row is enabled all the same: it depends on its own
    // count.
    const auto two = AgentToolCatalog::descriptors({.mcpEnabledCount = 2, .socialEnabledCount = 1});
    EXPECT_EQ(two[8].status, u"2 enabled"_s);
    EXPECT_EQ(two[9].status, u"1 connected"_s);
    EXPECT_TRUE(two[9].isEnabled);
}

TEST(ToolDescriptorVocabulary, TextsAndJson)
{
    // The lookup goes by the display text, so the enumerator's own spelling finds nothing.
    EXPECT_EQ(enumFromText<Permission>(u"Speech recognizer"), Permission::speech);
    EXPECT_EQ(enumFromText<Permission>(u"speech"), std::nullopt);
    EXPECT_EQ(allCases<Permission>().size(), 9u);
    EXPECT_EQ(allCases<Policy>().back(), Policy::always);

    EXPECT_EQ(json::confirmationPolicyFromJson(QJsonValue(u"Always confirm"_s)), Policy::always);
    EXPECT_EQ(json::toJson(Policy::beforeExternalAction), QJsonValue(u"Before external action"_s));
    // A round trip through JSON covers a newly added permission without a change here, though the
    // count of nine above has to be raised.
    for (Permission p : allCases<Permission>())
        EXPECT_EQ(json::permissionFromJson(json::toJson(p)), p);

    // Wrong spelling, wrong JSON type and null give an empty optional, never a default permission
    // or policy.
    EXPECT_FALSE(json::permissionFromJson(QJsonValue(u"accessibility"_s)).has_value());
    EXPECT_FALSE(json::permissionFromJson(QJsonValue(3)).has_value());
    EXPECT_FALSE(json::confirmationPolicyFromJson(QJsonValue()).has_value());
}

} // namespace
