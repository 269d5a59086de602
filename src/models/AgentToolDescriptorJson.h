/*
 * Converts permissions and confirmation policies to a JSON string and back. Writing goes straight
 * to enumValue(); reading runs through one shared template that returns either the enum or an
 * error worded for the user.
 */
#pragma once

#include "core/StoredJson.h"
#include "models/AgentToolDescriptor.h"

#include <QJsonValue>

#include <expected>

// Permissions and confirmation policies are stored as their text, a single string value
// (skills keep the permissions they need in this form).
namespace tavro::json {

namespace detail {

template <typename E>
std::expected<E, JsonError> toolEnumFromJson(const QJsonValue &value, const char *what)
{
    // Tested first because toString() turns a number or null into an empty string, which would
    // hide the real cause.
    if (!value.isString())
        return std::unexpected(
            JsonError{QStringLiteral("The data couldn't be read: a %1 is not a text.").arg(QLatin1String(what))});
    // Matches the display text, not the enumerator: "Keyring" gives keychain, while "keychain"
    // ends in the error below.
    if (auto parsed = enumFromText<E>(value.toString()))
        return *parsed;
    // Both values go into one arg() call, so a "%2" inside the stored text is left as it is.
    return std::unexpected(JsonError{QStringLiteral("The data couldn't be read: \"%1\" is not a known %2.")
                                         .arg(value.toString(), QLatin1String(what))});
}

} // namespace detail

inline QJsonValue toJson(AgentToolDescriptor::Permission permission) { return enumValue(permission); }
inline QJsonValue toJson(AgentToolDescriptor::ConfirmationPolicy policy) { return enumValue(policy); }

// Reading needs a name for each type, since overloads can't differ by return type alone; toJson()
// can share one.
inline std::expected<AgentToolDescriptor::Permission, JsonError> permissionFromJson(const QJsonValue &value)
{
    return detail::toolEnumFromJson<AgentToolDescriptor::Permission>(value, "permission");
}

inline std::expected<AgentToolDescriptor::ConfirmationPolicy, JsonError>
confirmationPolicyFromJson(const QJsonValue &value)
{
    return detail::toolEnumFromJson<AgentToolDescriptor::ConfirmationPolicy>(value, "confirmation policy");
}

} // namespace tavro::json
