/*
 * Builds, compares and stores the outcome of a provider test. The configuration is nested as a
 * JSON object of its own, so reading takes two stages: the flat fields through one reader, then
 * the configuration through its own parser. A failure in either stage returns an error instead of
 * a result.
 */
#include "models/ProviderTestResult.h"

#include "core/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

ProviderTestResult ProviderTestResult::make(ProviderConfiguration configuration, QString status, QDateTime testedAt)
{
    return {std::move(configuration), std::move(status), std::move(testedAt)};
}

bool ProviderTestResult::isFor(const ProviderConfiguration &other) const
{
    if (configuration.providerID != other.providerID || configuration.modelName != other.modelName)
        return false;
    // An address that cannot be normalized matches nothing, not even itself. The optional is
    // tested first because two empty optionals compare equal and would otherwise count as a match.
    const std::optional<QUrl> tested = text::normalizedBaseAddress(configuration.baseURL);
    return tested && tested == text::normalizedBaseAddress(other.baseURL);
}

QJsonObject ProviderTestResult::toJson() const
{
    return QJsonObject{{u"configuration"_s, configuration.toJson()},
                       {u"status"_s, status},
                       {u"testedAt"_s, json::dateValue(testedAt)}};
}

std::expected<ProviderTestResult, json::JsonError> ProviderTestResult::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object);
    const QJsonObject stored = r.objectValue(u"configuration"_s);
    ProviderTestResult result{{}, r.string(u"status"_s), r.date(u"testedAt"_s)};
    // Checked before the nested object is parsed, so an error in the outer fields is reported
    // ahead of one inside the configuration.
    if (!r.ok())
        return std::unexpected(r.error());
    auto configuration = ProviderConfiguration::fromJson(stored);
    if (!configuration)
        return std::unexpected(configuration.error());
    result.configuration = std::move(*configuration);
    return result;
}

} // namespace tavro
