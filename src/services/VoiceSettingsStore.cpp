#include "services/VoiceSettingsStore.h"

#include "models/KeyStatusTexts.h"
#include "services/KeyOrigin.h"

namespace tavro {

VoiceSettingsStore::VoiceSettingsStore(Defaults &defaults, KeychainService &keychain)
    : m_defaults(&defaults)
    , m_keychain(&keychain)
{
}

VoiceConfiguration VoiceSettingsStore::loadConfiguration() const
{
    const auto stored = m_defaults->data(m_defaultsKey);
    if (!stored.isPresent())
        return VoiceConfiguration::defaultConfiguration();
    const auto object = json::parseObject(stored.value);
    if (!object)
        return VoiceConfiguration::defaultConfiguration();
    // A value that does not read as a whole gives the default as a whole, never a mix.
    VoiceConfiguration configuration =
        VoiceConfiguration::fromJson(*object).value_or(VoiceConfiguration::defaultConfiguration());
    // The system voice is always shown by its own name; earlier builds stored another desktop's.
    if (configuration.providerID == kSystemVoiceProviderID)
        configuration.providerName = VoiceConfiguration::defaultConfiguration().providerName;
    return configuration;
}

void VoiceSettingsStore::saveConfiguration(const VoiceConfiguration &configuration) const
{
    m_defaults->setData(m_defaultsKey, json::toBytes(configuration.toJson()));
}

QString VoiceSettingsStore::apiKeyOrigin() const
{
    return storedKeyOrigin(*m_defaults, m_apiKeyAccount, loadConfiguration().baseURL);
}

void VoiceSettingsStore::saveApiKeyOrigin(const QString &origin) const
{
    storeKeyOrigin(*m_defaults, m_apiKeyAccount, origin);
}

} // namespace tavro
