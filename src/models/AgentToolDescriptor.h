/*
 * Describes a tool by its risk, the permission it depends on and when it asks for confirmation,
 * and gives both enums their texts and hashes. The texts serve as the stored form as well as
 * wording, so they tie this header to the JSON functions that read them back.
 */
#pragma once

#include "core/EnumText.h"
#include "models/AgentTask.h"

#include <QString>

namespace tavro {

// One row of the built-in tool registry.
struct AgentToolDescriptor {
    // What a tool depends on; also how skills name what they need.
    enum class Permission {
        none,
        aiProvider,
        keychain,
        microphone,
        speech,
        screenRecording,
        accessibility,
        localFiles,
        externalAccount,
    };

    enum class ConfirmationPolicy { never, beforeAction, beforeExternalAction, always };

    QString id;
    QString title;
    QString summary;
    QString toolset;
    // A descriptor nobody has filled in is low risk, needs no permission, never asks and is
    // disabled; a registry row must set whatever is stricter.
    AgentTask::RiskLevel risk = AgentTask::RiskLevel::low;
    Permission permission = Permission::none;
    ConfirmationPolicy confirmationPolicy = ConfirmationPolicy::never;
    bool isEnabled = false;
    QString status;

    bool operator==(const AgentToolDescriptor &) const = default;
};

template <>
struct EnumTexts<AgentToolDescriptor::Permission> {
    // Paired with the enum by position: keychain is 2 and gives "Keyring". Rewording an entry
    // makes values saved under the old text unreadable, so treat these as a file format.
    static constexpr std::array<std::u16string_view, 9> texts{
        u"No permission",    u"AI provider",   u"Keyring",     u"Microphone",      u"Speech recognizer",
        u"Screen capture",   u"Accessibility", u"Local files", u"External account"};
};

template <>
struct EnumTexts<AgentToolDescriptor::ConfirmationPolicy> {
    // Same rule: order as in the enum, and the texts are stored.
    static constexpr std::array<std::u16string_view, 4> texts{u"No confirmation", u"Before action",
                                                              u"Before external action", u"Always confirm"};
};

// Declared in the enums' own namespace, where QHash and QSet find it by argument lookup.
inline size_t qHash(AgentToolDescriptor::Permission p, size_t seed = 0) { return enumTextHash(p, seed); }
inline size_t qHash(AgentToolDescriptor::ConfirmationPolicy p, size_t seed = 0) { return enumTextHash(p, seed); }

} // namespace tavro
