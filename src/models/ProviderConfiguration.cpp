/*
 * Supplies the default chat provider and converts the chosen one to and from stored JSON, where
 * only the provider id may be missing.
 */
#include "models/ProviderConfiguration.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

ProviderConfiguration ProviderConfiguration::defaultConfiguration()
{
    // Filled by member position: id, name, model, address. All four are strings, so a swapped pair
    // would still compile.
    return {u"nvidia"_s, u"NVIDIA NIM"_s, u"nvidia/llama-3.3-nemotron-super-49b-v1.5"_s,
            u"https://integrate.api.nvidia.com/v1"_s};
}

QJsonObject ProviderConfiguration::toJson() const
{
    QJsonObject object;
    json::putOptional(object, u"providerID"_s, providerID, [](const QString &v) { return QJsonValue(v); });
    object.insert(u"providerName"_s, providerName);
    object.insert(u"modelName"_s, modelName);
    object.insert(u"baseURL"_s, baseURL);
    return object;
}

std::expected<ProviderConfiguration, json::JsonError> ProviderConfiguration::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object);
    // Braced values are evaluated from left to right, so the fields are read in member order and
    // all four before the check below.
    ProviderConfiguration configuration{r.optionalString(u"providerID"_s), r.string(u"providerName"_s),
                                        r.string(u"modelName"_s), r.string(u"baseURL"_s)};
    if (!r.ok())
        return std::unexpected(r.error());
    return configuration;
}

} // namespace tavro
