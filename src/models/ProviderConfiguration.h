#pragma once

#include "core/StoredJson.h"

#include <QString>

#include <expected>
#include <optional>

namespace tavro {

// The chosen chat provider: what the chat client and model discovery are given.
struct ProviderConfiguration {
    // The catalog row's id; absent in configurations that name the provider only by name.
    std::optional<QString> providerID;
    QString providerName;
    QString modelName;
    // As the user left it; the clients trim and normalize it.
    QString baseURL;

    bool operator==(const ProviderConfiguration &) const = default;

    // Used whenever nothing readable is stored.
    static ProviderConfiguration defaultConfiguration();

    QJsonObject toJson() const;
    static std::expected<ProviderConfiguration, json::JsonError> fromJson(const QJsonObject &object);
};

} // namespace tavro
