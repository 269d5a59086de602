#pragma once

#include "models/VoiceConfiguration.h"
#include "platform/Defaults.h"
#include "services/KeychainService.h"

#include <QString>

namespace tavro {

// Keeps the chosen voice in the user's defaults, and carries the keychain and the
// account name of the voice provider's key (the application model saves and reads it).
class VoiceSettingsStore {
public:
    static QString defaultApiKeyAccount() { return QStringLiteral("voice-api-key"); }
    static QString defaultDefaultsKey() { return QStringLiteral("voice-configuration"); }

    // The defaults and the keychain must outlive the store.
    VoiceSettingsStore(Defaults &defaults, KeychainService &keychain);

    KeychainService &keychain() const { return *m_keychain; }
    const QString &apiKeyAccount() const { return m_apiKeyAccount; }
    const QString &defaultsKey() const { return m_defaultsKey; }

    // The stored configuration, or the default one when nothing readable is stored.
    VoiceConfiguration loadConfiguration() const;
    // Replaces the stored configuration.
    void saveConfiguration(const VoiceConfiguration &configuration) const;

    // The origin the saved key belongs to (see keyOrigin): the one stored beside it or,
    // for a key saved before origins were kept, that of the stored configuration.
    QString apiKeyOrigin() const;
    void saveApiKeyOrigin(const QString &origin) const;

private:
    Defaults *m_defaults;
    KeychainService *m_keychain;
    QString m_apiKeyAccount = defaultApiKeyAccount();
    QString m_defaultsKey = defaultDefaultsKey();
};

} // namespace tavro
