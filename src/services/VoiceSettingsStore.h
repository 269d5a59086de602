#pragma once

#include "models/VoiceConfiguration.h"
#include "platform/Defaults.h"
#include "services/KeyOrigin.h"
#include "services/KeychainService.h"

#include <QString>

#include <optional>

namespace tavro {

// Keeps the chosen voice in the user's defaults, and the voice provider's key in the
// keychain, bound to the origin it was saved for.
class VoiceSettingsStore {
public:
    static QString defaultApiKeyAccount() { return QStringLiteral("voice-api-key"); }
    static QString defaultDefaultsKey() { return QStringLiteral("voice-configuration"); }

    // The defaults and the keychain must outlive the store.
    VoiceSettingsStore(Defaults &defaults, KeychainService &keychain);

    // Its key reads the configuration of this very store.
    VoiceSettingsStore(const VoiceSettingsStore &) = delete;
    VoiceSettingsStore &operator=(const VoiceSettingsStore &) = delete;

    KeychainService &keychain() const { return m_apiKey.keychain(); }
    const QString &apiKeyAccount() const { return m_apiKey.account(); }
    const QString &defaultsKey() const { return m_defaultsKey; }

    // The stored configuration, or the default one when nothing readable is stored.
    VoiceConfiguration loadConfiguration() const;
    // The stored configuration; none when nothing readable is stored.
    std::optional<VoiceConfiguration> storedConfiguration() const;
    // Replaces the stored configuration. A key of an earlier version keeps the origin the
    // stored configuration gave it.
    void saveConfiguration(const VoiceConfiguration &configuration);

    // The provider's key, bound to the origin it was saved for.
    SavedKey &apiKey() { return m_apiKey; }

private:
    Defaults *m_defaults;
    SavedKey m_apiKey;
    QString m_defaultsKey = defaultDefaultsKey();
};

} // namespace tavro
