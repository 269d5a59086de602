#include "services/VoiceSettingsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

VoiceSettingsStore::VoiceSettingsStore(Defaults &defaults)
    : apiKeyAccount(u"voice-api-key"_s)
    , defaultsKey(u"voice-configuration"_s)
    , m_defaults(defaults)
{
}

VoiceConfiguration VoiceSettingsStore::loadConfiguration() const
{
    const auto stored = m_defaults.data(defaultsKey);
    if (!stored.isPresent())
        return VoiceConfiguration::defaultConfiguration();
    const auto object = json::parseObject(stored.value);
    if (!object)
        return VoiceConfiguration::defaultConfiguration();
    // A value that does not read as a whole gives the default as a whole, never a mix.
    return VoiceConfiguration::fromJson(*object).value_or(VoiceConfiguration::defaultConfiguration());
}

void VoiceSettingsStore::saveConfiguration(const VoiceConfiguration &configuration)
{
    m_defaults.setData(defaultsKey, json::toBytes(configuration.toJson()));
}

} // namespace tavro
