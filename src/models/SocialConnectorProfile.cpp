/*
 * Supplies the built-in messaging profiles and converts profiles to and from JSON. The two
 * directions differ for the webhook address: toJson writes an empty text, while fromJson keeps
 * what it finds. A profile with an address therefore does not survive a round trip unchanged, and
 * a caller that needs the address must take it from the loaded profile before saving over it.
 */
#include "models/SocialConnectorProfile.h"

namespace tavro {

namespace {

using SocialProfile = SocialConnectorProfile;

// The values are positional, in the struct's field order: the first false is isEnabled, then come
// an empty webhookURL, botTokenSaved as false and an empty allowedDestination. A field added or
// moved in the struct shifts them.
SocialProfile builtIn(const char *id, SocialProfile::Platform platform, const char *name, SocialProfile::Status status, const char *notes)
{
    return SocialProfile{QString::fromUtf8(id), platform, QString::fromUtf8(name), status, false, QString(), false,
                   QString(), QString::fromUtf8(notes)};
}

QList<SocialProfile> makeSocialDefaults()
{
    using P = SocialProfile::Platform;
    using S = SocialProfile::Status;
    return {
        builtIn("telegram", P::telegram, "Telegram", S::needsSetup,
                "Use for remote approval prompts and task-complete notifications. Bot token stays in keyring."),
        builtIn("whatsapp", P::whatsapp, "WhatsApp", S::planned,
                "Requires WhatsApp Cloud API setup. Outbound messages will always require explicit permission."),
        builtIn("slack", P::slack, "Slack", S::needsSetup,
                "Use Slack webhook or bot setup for task summaries and approvals."),
        builtIn("discord", P::discord, "Discord", S::needsSetup,
                "Optional community/team notifications. External posting remains guarded."),
        builtIn("email", P::email, "Email", S::planned,
                "Email delivery will require SMTP/provider setup and send confirmation."),
    };
}

} // namespace

const QList<SocialConnectorProfile> &SocialConnectorProfile::defaults()
{
    // Made once, on the first call. Callers share this one const list and need a copy to change a
    // profile.
    static const QList<SocialConnectorProfile> builtIns = makeSocialDefaults();
    return builtIns;
}

QJsonObject SocialConnectorProfile::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("platform"), json::enumValue(platform));
    o.insert(QStringLiteral("displayName"), displayName);
    o.insert(QStringLiteral("status"), json::enumValue(status));
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    // The key stays although the value is dropped, because fromJson asks for it in the same way as
    // for the other texts.
    o.insert(QStringLiteral("webhookURL"), QString());
    o.insert(QStringLiteral("botTokenSaved"), botTokenSaved);
    o.insert(QStringLiteral("allowedDestination"), allowedDestination);
    o.insert(QStringLiteral("notes"), notes);
    return o;
}

std::expected<SocialConnectorProfile, json::JsonError> SocialConnectorProfile::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, QStringLiteral("a messaging connector"));
    SocialConnectorProfile p;
    p.id = r.string(QStringLiteral("id"));
    p.platform = r.enumeration<Platform>(QStringLiteral("platform"));
    p.displayName = r.string(QStringLiteral("displayName"));
    p.status = r.enumeration<Status>(QStringLiteral("status"));
    p.isEnabled = r.boolean(QStringLiteral("isEnabled"));
    p.webhookURL = r.string(QStringLiteral("webhookURL"));
    p.botTokenSaved = r.boolean(QStringLiteral("botTokenSaved"));
    p.allowedDestination = r.string(QStringLiteral("allowedDestination"));
    p.notes = r.string(QStringLiteral("notes"));
    // The reader is asked once, after all the reads, so p may be only partly filled here and is
    // returned only when no read failed.
    if (!r.ok())
        return std::unexpected(r.error());
    return p;
}

} // namespace tavro
