#pragma once

#include "core/StoredJson.h"
#include "models/ProviderConfiguration.h"

#include <QDateTime>
#include <QString>

#include <expected>

namespace tavro {

// A provider test that passed, for one provider, address and model: what Settings shows
// for that configuration until it is tested again.
struct ProviderTestResult {
    ProviderConfiguration configuration;
    QString status;
    QDateTime testedAt;

    static ProviderTestResult make(ProviderConfiguration configuration, QString status, QDateTime testedAt);

    // The same provider, the same address once normalized, and the same model.
    bool isFor(const ProviderConfiguration &other) const;

    bool operator==(const ProviderTestResult &) const = default;

    QJsonObject toJson() const;
    static std::expected<ProviderTestResult, json::JsonError> fromJson(const QJsonObject &object);
};

} // namespace tavro
