/*
 * Describes connector profiles as text and works out their setup status from their fields alone.
 * The report prints the status a profile already carries, so a caller that changed a profile
 * applies validationStatus before asking for a report.
 */
#include "services/SocialConnectorService.h"

#include "core/TextUtils.h"

#include <QStringList>

namespace tavro {

QString SocialConnectorService::statusReport(const QList<SocialConnectorProfile> &connectors)
{
    QStringList lines;
    for (const SocialConnectorProfile &p : connectors) {
        if (!p.isEnabled)
            continue;
        const QString destination = p.allowedDestination.isEmpty() ? QStringLiteral("not set") : p.allowedDestination;
        lines.append(QStringLiteral("- ") + p.displayName + QStringLiteral(": ") + toText(p.status) +
                     QStringLiteral(", destination ") + destination);
    }
    if (lines.isEmpty())
        return QStringLiteral("No social connector is enabled. Telegram, WhatsApp, Slack, Discord, and Email stay off "
                              "until you configure and enable them.");
    return lines.join(u'\n');
}

SocialConnectorProfile::Status SocialConnectorService::validationStatus(const SocialConnectorProfile &profile)
{
    using Status = SocialConnectorProfile::Status;
    if (profile.status == Status::planned)
        return Status::planned;
    const bool hasDestination = !text::trimmed(profile.allowedDestination).isEmpty();
    // Either way of reaching the service is enough: a destination with a saved token and no
    // webhook gives connected, while a destination with neither gives needsSetup.
    const bool canReach = text::normalizedBaseAddress(profile.webhookURL).has_value() || profile.botTokenSaved;
    return hasDestination && canReach ? Status::connected : Status::needsSetup;
}

QString SocialConnectorService::maskedAddress(const QString &webhookURL)
{
    if (text::trimmed(webhookURL).isEmpty())
        return QStringLiteral("not set");
    const auto url = text::normalizedBaseAddress(webhookURL);
    // Text that does not parse as an address may still hold the credential, so only the fact that
    // something is set is shown.
    if (!url)
        return QStringLiteral("set (hidden)");
    // Built from scheme and host alone, so the path, query, port and any user name are left out.
    return url->scheme() + QStringLiteral("://") + url->host() + QStringLiteral("/…");
}

} // namespace tavro
