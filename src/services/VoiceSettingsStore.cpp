#include "services/VoiceSettingsStore.h"

#include "models/KeyStatusTexts.h"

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
    const auto stored = m_defaults->data(m_defaultsKey);
    if (!stored.isPresent())
        return std::nullopt;
    const auto object = json::parseObject(stored.value);
    if (!object)
        return std::nullopt;
    auto configuration = VoiceConfiguration::fromJson(*object);
    if (!configuration)
        return std::nullopt;
    return *configuration;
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
