#include "services/ProviderSettingsStore.h"

namespace tavro {

ProviderSettingsStore::ProviderSettingsStore(Defaults &defaults, KeychainService &keychain, QString apiKeyAccount,
                                             QString defaultsKey)
    : m_defaults(&defaults)
    , m_apiKey(defaults, keychain, std::move(apiKeyAccount), [this]() -> std::optional<QString> {
        const auto stored = storedConfiguration();
        return stored ? std::optional(stored->baseURL) : std::nullopt;
    })
    , m_defaultsKey(std::move(defaultsKey))
{
}

std::optional<ProviderConfiguration> ProviderSettingsStore::storedConfiguration() const
{
    // Unreadable bytes stay where they are until the next save replaces them.
    const DefaultsRead<QByteArray> stored = m_defaults->data(m_defaultsKey);
    if (!stored.isPresent())
        return std::nullopt;
    const auto object = json::parseObject(stored.value);
    if (!object)
        return std::nullopt;
    auto configuration = ProviderConfiguration::fromJson(*object);
    if (!configuration)
        return std::nullopt;
    return *configuration;
}

ProviderConfiguration ProviderSettingsStore::loadConfiguration() const
{
    return storedConfiguration().value_or(ProviderConfiguration::defaultConfiguration());
}

void ProviderSettingsStore::saveConfiguration(const ProviderConfiguration &configuration)
{
    m_apiKey.pinLegacyOrigin();
    m_defaults->setData(m_defaultsKey, json::toBytes(configuration.toJson()));
}

} // namespace tavro
