#pragma once

#include "core/EnumText.h"
#include "core/StoredJson.h"

#include <QList>
#include <QString>

#include <expected>

namespace tavro {

// The settings of one messaging service the assistant could notify through.
// Configuration only: nothing is ever sent, posted or received through it. Its secret
// and its webhook address live in the keychain, never in the stored profile.
struct SocialConnectorProfile {
    enum class Platform { telegram, whatsapp, slack, discord, email };
    enum class Status { available, needsSetup, connected, paused, planned };

    QString id;
    Platform platform = Platform::telegram;
    QString displayName;
    Status status = Status::needsSetup;
    bool isEnabled = false;
    // Held in memory only; the stored form always writes it empty.
    QString webhookURL;
    bool botTokenSaved = false;
    QString allowedDestination;
    QString notes;

    // The five built-in profiles, in their fixed order, all switched off and empty.
    static const QList<SocialConnectorProfile> &defaults();

    bool operator==(const SocialConnectorProfile &) const = default;

    // Every key is written; "webhookURL" is always the empty text.
    QJsonObject toJson() const;
    // A webhook address found in an older stored list is kept, so it can be moved to
    // the keychain.
    static std::expected<SocialConnectorProfile, json::JsonError> fromJson(const QJsonObject &object);
};

template <>
struct EnumTexts<SocialConnectorProfile::Platform> {
    static constexpr std::array<std::u16string_view, 5> texts{u"Telegram", u"WhatsApp", u"Slack", u"Discord",
                                                              u"Email"};
};

template <>
struct EnumTexts<SocialConnectorProfile::Status> {
    static constexpr std::array<std::u16string_view, 5> texts{u"Available", u"Needs setup", u"Connected", u"Paused",
                                                              u"Planned"};
};

inline size_t qHash(SocialConnectorProfile::Platform p, size_t seed = 0) { return enumTextHash(p, seed); }

} // namespace tavro
