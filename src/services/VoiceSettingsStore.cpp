#include "services/VoiceSettingsStore.h"

#include "models/KeyStatusTexts.h"
#include "platform/DefaultsRecords.h"

namespace tavro {

VoiceSettingsStore::VoiceSettingsStore(Defaults &defaults, KeychainService &keychain)
    : m_defaults(&defaults)
    , m_apiKey(defaults, keychain, defaultApiKeyAccount(), [this]() -> std::optional<QString> {
        const auto stored = storedConfiguration();
        return stored ? std::optional(stored->baseURL) : std::nullopt;
    })
{
}

std::optional<VoiceConfiguration> VoiceSettingsStore::storedConfiguration() const
{
    return records::loadObject<VoiceConfiguration>(*m_defaults, m_defaultsKey, VoiceConfiguration::fromJson);
}

VoiceConfiguration VoiceSettingsStore::loadConfiguration() const
{
    // A value that does not read as a whole gives the default as a whole, never a mix.
    VoiceConfiguration configuration = storedConfiguration().value_or(VoiceConfiguration::defaultConfiguration());
    // The system voice is always shown by its own name; earlier builds stored another desktop's.
    if (configuration.providerID == kSystemVoiceProviderID)
        configuration.providerName = VoiceConfiguration::defaultConfiguration().providerName;
    return configuration;
}

void VoiceSettingsStore::saveConfiguration(const VoiceConfiguration &configuration)
{
    m_apiKey.pinLegacyOrigin();
    m_defaults->setData(m_defaultsKey, json::toBytes(configuration.toJson()));
}

} // namespace tavro
