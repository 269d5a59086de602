#pragma once

#include "models/ProviderConfiguration.h"
#include "platform/Defaults.h"
#include "services/KeychainService.h"

namespace tavro {

// Reads and writes the chosen chat provider, and carries the keychain and the account
// name of the provider's API key (the application model saves and reads the key).
class ProviderSettingsStore {
public:
    static QString defaultApiKeyAccount() { return QStringLiteral("provider-api-key"); }
    static QString defaultDefaultsKey() { return QStringLiteral("provider-configuration"); }

    // The defaults and the keychain must outlive the store.
    ProviderSettingsStore(Defaults &defaults, KeychainService &keychain, QString apiKeyAccount = defaultApiKeyAccount(),
                          QString defaultsKey = defaultDefaultsKey());

    KeychainService &keychain() const { return *m_keychain; }
    const QString &apiKeyAccount() const { return m_apiKeyAccount; }
    const QString &defaultsKey() const { return m_defaultsKey; }

    // The stored configuration, or the default one when nothing readable is stored.
    ProviderConfiguration loadConfiguration() const;
    // Replaces what is stored.
    void saveConfiguration(const ProviderConfiguration &configuration) const;

    // The origin the saved key belongs to (see keyOrigin): the one stored beside it or,
    // for a key saved before origins were kept, that of the stored configuration.
    QString apiKeyOrigin() const;
    void saveApiKeyOrigin(const QString &origin) const;

private:
    Defaults *m_defaults;
    KeychainService *m_keychain;
    QString m_apiKeyAccount;
    QString m_defaultsKey;
};

} // namespace tavro
