/*
 * Turns one setup into the rows of the tool registry. The readiness flags and connector counts
 * first become short status texts, then a single braced list builds the rows from those texts and
 * from the flags themselves. A row's enabled flag and its status are therefore computed
 * separately, and a new condition on one does not reach the other. Nothing is kept between calls,
 * so a changed permission shows only once the caller asks for the list again.
 */
#include "services/AgentToolCatalog.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

QList<AgentToolDescriptor> AgentToolCatalog::descriptors(const Setup &setup)
{
    using Risk = AgentTask::RiskLevel;
    using P = AgentToolDescriptor::Permission;
    using CP = AgentToolDescriptor::ConfirmationPolicy;

    // Each count feeds both the status and the enabled flag of its row. With two MCP connectors
    // the row reads "2 enabled", is enabled and carries high risk; with none it reads "No
    // connector enabled", is disabled and drops to medium.
    const int m = setup.mcpEnabledCount;
    const int s = setup.socialEnabledCount;
    const QString providerStatus = setup.hasProvider ? u"Ready"_s : u"Add provider"_s;
    // One text serves the inspect, click and type rows, which all hang on the same permission flag
    // and so change together.
    const QString accessibilityStatus = setup.accessibilityReady ? u"Ready"_s : u"Needs Accessibility"_s;
    // The look-at-screen row needs a provider too, but its text only speaks of the permission.
    const QString screenStatus = setup.screenRecordingReady ? u"Ready"_s : u"Needs an X11 session"_s;
    const QString mcpStatus = m != 0 ? QString::number(m) + u" enabled"_s : u"No connector enabled"_s;
    const QString socialStatus = s != 0 ? QString::number(s) + u" connected"_s : u"No social account connected"_s;

    // Values are matched by position: id, title, description, category, risk, permission,
    // confirmation policy, enabled flag, status. The two rows with a literal true need neither a
    // permission nor a provider.
    return {
        {u"chat_answer"_s, u"Answer in Chat"_s, u"Responds with text using the selected AI model."_s, u"Core"_s,
         Risk::low, P::aiProvider, CP::never, setup.hasProvider, providerStatus},
        {u"open_app"_s, u"Open App"_s, u"Launches or brings forward a desktop app."_s, u"Desktop"_s, Risk::medium,
         P::none, CP::beforeAction, true, u"Ready"_s},
        {u"search_web"_s, u"Search Web"_s, u"Opens a browser search and can inspect visible results."_s, u"Browser"_s,
         Risk::medium, P::none, CP::beforeAction, true, u"Ready"_s},
        {u"inspect_ui"_s, u"Inspect UI"_s, u"Reads visible Accessibility elements in the focused app."_s,
         u"Computer Use"_s, Risk::low, P::accessibility, CP::never, setup.accessibilityReady, accessibilityStatus},
        {u"click_element"_s, u"Click Element"_s, u"Clicks a numbered visible element after confirmation."_s,
         u"Computer Use"_s, Risk::high, P::accessibility, CP::always, setup.accessibilityReady, accessibilityStatus},
        {u"type_text"_s, u"Type Text"_s, u"Types user-approved text into the focused field."_s, u"Computer Use"_s,
         Risk::high, P::accessibility, CP::always, setup.accessibilityReady, accessibilityStatus},
        {u"look_at_screen"_s, u"Look At Screen"_s,
         u"Captures the screen and asks a vision-capable model to explain it."_s, u"Vision"_s, Risk::medium,
         P::screenRecording, CP::beforeAction, setup.hasProvider && setup.screenRecordingReady, screenStatus},
        {u"agent_swarm"_s, u"Agent Swarm"_s, u"Runs specialist agents in parallel and synthesizes the result."_s,
         u"Agents"_s, Risk::low, P::aiProvider, CP::never, setup.hasProvider, providerStatus},
        {u"mcp_connectors"_s, u"MCP Connectors"_s, u"Routes future external tool calls through enabled MCP connectors."_s,
         u"Connectors"_s, m <= 0 ? Risk::medium : Risk::high, P::externalAccount, CP::beforeExternalAction, m > 0,
         mcpStatus},
        {u"social_connectors"_s, u"Social Connectors"_s,
         u"Prepares Telegram, WhatsApp, and Slack notification/approval channels."_s, u"Social"_s, Risk::high,
         P::externalAccount, CP::always, s > 0, socialStatus},
    };
}

} // namespace tavro
