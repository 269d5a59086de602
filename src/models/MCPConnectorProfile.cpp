/*
 * Supplies the built-in connector profiles and converts profiles to and from stored JSON. The
 * built-ins are made once and shared, while stored profiles are decoded one at a time, with no
 * reference to the built-ins. The two tool lists are optional on both paths, which keeps a profile
 * that says nothing about tools apart from one that lists none.
 */
#include "models/MCPConnectorProfile.h"

namespace tavro {

namespace {

using Profile = MCPConnectorProfile;

// Each profile is filled by member position: id, name, subtitle, transport, command, endpoint,
// isEnabled, status, risk, notes, available tools, enabled tools. Several neighbours are plain
// strings, so two swapped values would still compile. The stdio profiles give a command and leave
// the endpoint empty; the http ones do the reverse. The enabled tools are a subset of the
// available ones and leave out those that change something: the first profile offers list_files,
// read_file and write_file but enables only the first two.
QList<Profile> makeDefaults()
{
    using T = Profile::Transport;
    using S = Profile::Status;
    using R = Profile::Risk;
    // Both endpoints use the loopback address, so they mean a server on the user's own machine.
    const QString n8nEndpoint = QStringLiteral("http://127.0.0.1:5678/mcp");
    const QString customEndpoint = QStringLiteral("http://127.0.0.1:3000/mcp");
    return {
        Profile{QStringLiteral("filesystem"), QStringLiteral("Local Files"), QStringLiteral("Future file/project tools"),
                T::stdio, QStringLiteral("mcp-server-filesystem"), QString(), false, S::planned, R::medium,
                QStringLiteral("Planned. Will require folder-level permission and visible approvals before file writes."),
                QStringList{QStringLiteral("list_files"), QStringLiteral("read_file"), QStringLiteral("write_file")},
                QStringList{QStringLiteral("list_files"), QStringLiteral("read_file")}},
        Profile{QStringLiteral("linear"), QStringLiteral("Linear"), QStringLiteral("Issues and product work"), T::stdio,
                QStringLiteral("linear-mcp"), QString(), false, S::needsConfiguration, R::medium,
                QStringLiteral("Install/configure a Linear MCP server later, then enable this connector."),
                QStringList{QStringLiteral("find_issues"), QStringLiteral("get_issue"), QStringLiteral("create_issue")},
                QStringList{QStringLiteral("find_issues"), QStringLiteral("get_issue")}},
        Profile{QStringLiteral("github"), QStringLiteral("GitHub"), QStringLiteral("Repos, issues, pull requests"),
                T::stdio, QStringLiteral("github-mcp-server"), QString(), false, S::needsConfiguration, R::high,
                QStringLiteral(
                    "High-risk connector. Tavro should require confirmation before code, issue, or PR changes."),
                QStringList{QStringLiteral("search_repositories"), QStringLiteral("get_issue"),
                            QStringLiteral("create_issue"), QStringLiteral("create_pull_request")},
                QStringList{QStringLiteral("search_repositories"), QStringLiteral("get_issue")}},
        Profile{QStringLiteral("n8n"), QStringLiteral("n8n"), QStringLiteral("Workflow automation"), T::http, QString(),
                n8nEndpoint, false, S::needsConfiguration, R::high,
                QStringLiteral(
                    "Use only with explicit workflow permissions. External automations should never run silently."),
                QStringList{QStringLiteral("list_workflows"), QStringLiteral("get_workflow"),
                            QStringLiteral("trigger_workflow")},
                QStringList{QStringLiteral("list_workflows"), QStringLiteral("get_workflow")}},
        Profile{QStringLiteral("custom-local"), QStringLiteral("Custom Local MCP"),
                QStringLiteral("Bring your own local server"), T::http, QString(), customEndpoint, false,
                S::needsConfiguration, R::medium,
                QStringLiteral("Foundation connector for local MCP servers. Protocol execution will be wired in a "
                               "later layer."),
                QStringList{}, QStringList{}},
    };
}

// Gives both optional tool lists one shared converter to pass to putOptional.
QJsonValue stringListValue(const QStringList &list) { return json::stringArray(list); }

// Keeps "not stated" apart from "none": a missing key gives no list, while a stored [] gives a
// list with no entries.
std::optional<QStringList> optionalTools(json::ObjectReader &r, const QString &key)
{
    // The key is looked up first because an absent list is allowed here, unlike the fields read
    // directly. A list that is present goes through the same reader, so its failure is left for
    // the caller's final check.
    if (!r.has(key))
        return std::nullopt;
    return r.stringList(key);
}

} // namespace

// The list is const and shared by all callers; one that wants to switch a connector on has to
// change a copy.
const QList<MCPConnectorProfile> &MCPConnectorProfile::defaults()
{
    // Built on the first call, and C++ guarantees that this happens once even when threads arrive
    // together. The reference stays valid until the program's static objects are destroyed.
    static const QList<MCPConnectorProfile> builtIns = makeDefaults();
    return builtIns;
}

// The keys are the stored format and have to match those in fromJson(). The ten fields before the
// tool lists are written even when empty, as the command of an http profile is.
QJsonObject MCPConnectorProfile::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("subtitle"), subtitle);
    o.insert(QStringLiteral("transport"), json::enumValue(transport));
    o.insert(QStringLiteral("command"), command);
    o.insert(QStringLiteral("endpoint"), endpoint);
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    o.insert(QStringLiteral("status"), json::enumValue(status));
    o.insert(QStringLiteral("risk"), json::enumValue(risk));
    o.insert(QStringLiteral("notes"), notes);
    // The last built-in profile holds two empty lists, which are present values and not the same
    // as absent ones.
    json::putOptional(o, QStringLiteral("availableTools"), availableTools, stringListValue);
    json::putOptional(o, QStringLiteral("enabledTools"), enabledTools, stringListValue);
    return o;
}

// Reads the fields through one reader and returns either a whole profile or the reader's error.
// Values are taken as stored: a status does not alter isEnabled, and the transport does not decide
// whether command or endpoint must be filled.
std::expected<MCPConnectorProfile, json::JsonError> MCPConnectorProfile::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, QStringLiteral("an MCP connector"));
    MCPConnectorProfile p;
    p.id = r.string(QStringLiteral("id"));
    p.name = r.string(QStringLiteral("name"));
    p.subtitle = r.string(QStringLiteral("subtitle"));
    p.transport = r.enumeration<Transport>(QStringLiteral("transport"));
    p.command = r.string(QStringLiteral("command"));
    p.endpoint = r.string(QStringLiteral("endpoint"));
    p.isEnabled = r.boolean(QStringLiteral("isEnabled"));
    p.status = r.enumeration<Status>(QStringLiteral("status"));
    p.risk = r.enumeration<Risk>(QStringLiteral("risk"));
    p.notes = r.string(QStringLiteral("notes"));
    p.availableTools = optionalTools(r, QStringLiteral("availableTools"));
    p.enabledTools = optionalTools(r, QStringLiteral("enabledTools"));
    // This has to stay after the tool lists, since they are read through the same reader and can
    // fail too.
    if (!r.ok())
        return std::unexpected(r.error());
    return p;
}

} // namespace tavro
