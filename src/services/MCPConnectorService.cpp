/*
 * Turns a list of tool-server profiles into a readable status text, and judges from a single
 * profile's own fields whether it is ready for use. The two functions are independent: the report
 * prints what the profiles already say and does not run the check.
 */
#include "services/MCPConnectorService.h"

#include "core/TextUtils.h"

#include <QStringList>

namespace tavro {

QString MCPConnectorService::statusReport(const QList<MCPConnectorProfile> &connectors)
{
    QStringList enabled;
    QStringList planned;
    // The two lists come from different fields, the switch and the status, so a profile can appear
    // in both or in neither.
    for (const MCPConnectorProfile &p : connectors) {
        if (p.isEnabled)
            enabled.append(QStringLiteral("- ") + p.name + QStringLiteral(": ") + toText(p.transport) +
                           QStringLiteral(", risk ") + toText(p.risk));
        if (p.status == MCPConnectorProfile::Status::planned)
            planned.append(p.name);
    }
    QString text = QStringLiteral("MCP connector foundation is installed.\n\nEnabled connectors:\n");
    text += enabled.isEmpty() ? QStringLiteral("No MCP connectors are enabled yet.") : enabled.join(u'\n');
    text += QStringLiteral("\n\nPlanned connectors visible in Settings: ");
    text += planned.join(QStringLiteral(", "));
    text += QStringLiteral(
        "\n\nTavro will still ask before any connector can read, write, post, change accounts, or trigger external "
        "workflows.");
    return text;
}

MCPConnectorProfile::Status MCPConnectorService::validationStatus(const MCPConnectorProfile &profile)
{
    using Status = MCPConnectorProfile::Status;
    switch (profile.transport) {
    case MCPConnectorProfile::Transport::stdio:
        return text::trimmed(profile.command).isEmpty() ? Status::needsConfiguration : Status::enabled;
    case MCPConnectorProfile::Transport::sse:
    case MCPConnectorProfile::Transport::http:
        // Both network transports need an address that can be normalized; a command set on such a
        // profile is ignored.
        return text::normalizedBaseAddress(profile.endpoint) ? Status::enabled : Status::needsConfiguration;
    }
    return Status::needsConfiguration;
}

} // namespace tavro
