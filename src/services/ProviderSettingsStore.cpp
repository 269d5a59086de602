/*
 * Keeps the provider configuration as one JSON record in the defaults and hands the API key a
 * callback that looks up the stored base URL. Loading falls back to the default configuration;
 * saving settles the key's origin first and then overwrites the record.
 */
#include "services/ProviderSettingsStore.h"

#include "platform/DefaultsRecords.h"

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
    return records::loadObject<ProviderConfiguration>(*m_defaults, m_defaultsKey, ProviderConfiguration::fromJson);
}

ProviderConfiguration ProviderSettingsStore::loadConfiguration() const
{
    return storedConfiguration().value_or(ProviderConfiguration::defaultConfiguration());
}

void ProviderSettingsStore::saveConfiguration(const ProviderConfiguration &configuration)
{
    // Has to come before the write: the key's callback reads the stored base URL, and after
    // setData that would already be the new one.
    m_apiKey.pinLegacyOrigin();
    m_defaults->setData(m_defaultsKey, json::toBytes(configuration.toJson()));
}

} // namespace tavro
