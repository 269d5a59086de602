#pragma once

#include "models/VoiceConfiguration.h"
#include "platform/Defaults.h"

#include <QString>

namespace tavro {

// Keeps the chosen voice in the user's defaults and names the keychain account of the
// voice provider's key. The key itself is saved and read through the keychain store.
class VoiceSettingsStore {
public:
    explicit VoiceSettingsStore(Defaults &defaults);

    const QString apiKeyAccount;
    const QString defaultsKey;

    // The stored configuration, or the default one when nothing readable is stored.
    VoiceConfiguration loadConfiguration() const;
    // Replaces the stored configuration.
    void saveConfiguration(const VoiceConfiguration &configuration);

private:
    Defaults &m_defaults;
};

} // namespace tavro
