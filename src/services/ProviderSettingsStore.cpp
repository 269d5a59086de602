#include "services/ProviderSettingsStore.h"

#include "services/KeyOrigin.h"

namespace tavro {

ProviderSettingsStore::ProviderSettingsStore(Defaults &defaults, KeychainService &keychain, QString apiKeyAccount,
                                             QString defaultsKey)
    : m_defaults(&defaults)
    , m_keychain(&keychain)
    , m_apiKeyAccount(std::move(apiKeyAccount))
    , m_defaultsKey(std::move(defaultsKey))
{
}

ProviderConfiguration ProviderSettingsStore::loadConfiguration() const
{
    // Unreadable bytes stay where they are until the next save replaces them.
    const DefaultsRead<QByteArray> stored = m_defaults->data(m_defaultsKey);
    if (!stored.isPresent())
        return ProviderConfiguration::defaultConfiguration();
    const auto object = json::parseObject(stored.value);
    if (!object)
        return ProviderConfiguration::defaultConfiguration();
    auto configuration = ProviderConfiguration::fromJson(*object);
    if (!configuration)
        return ProviderConfiguration::defaultConfiguration();
    return *configuration;
}

void ProviderSettingsStore::saveConfiguration(const ProviderConfiguration &configuration) const
{
    m_defaults->setData(m_defaultsKey, json::toBytes(configuration.toJson()));
}

QString ProviderSettingsStore::apiKeyOrigin() const
{
    return storedKeyOrigin(*m_defaults, m_apiKeyAccount, loadConfiguration().baseURL);
}

void ProviderSettingsStore::saveApiKeyOrigin(const QString &origin) const
{
    storeKeyOrigin(*m_defaults, m_apiKeyAccount, origin);
}

} // namespace tavro
