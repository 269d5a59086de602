/*
 * Keeps the voice turn settings as JSON bytes under one defaults key, normalizing them both when
 * saving and when loading.
 */
#include "services/VoiceTurnSettingsStore.h"

namespace tavro {

VoiceTurnSettingsStore::VoiceTurnSettingsStore(Defaults &defaults, QString key)
    : defaultsKey(std::move(key))
    , m_defaults(defaults)
{
}

VoiceTurnSettings VoiceTurnSettingsStore::load() const
{
    const auto stored = m_defaults.data(defaultsKey);
    // A missing value, bytes that do not parse and an object that fromJson rejects all lead to
    // default settings.
    if (!stored.isPresent())
        return {};
    const auto object = json::parseObject(stored.value);
    if (!object)
        return {};
    const auto settings = VoiceTurnSettings::fromJson(*object);
    if (!settings)
        return {};
    return settings->normalized();
}

void VoiceTurnSettingsStore::save(const VoiceTurnSettings &settings)
{
    m_defaults.setData(defaultsKey, json::toBytes(settings.normalized().toJson()));
}

} // namespace tavro
