#pragma once

#include "models/ProviderConfiguration.h"
#include "platform/Defaults.h"
#include "services/KeyOrigin.h"
#include "services/KeychainService.h"

#include <optional>

namespace tavro {

// Reads and writes the chosen chat provider, and keeps the provider's API key in the
// keychain, bound to the origin it was saved for.
class ProviderSettingsStore {
public:
    static QString defaultApiKeyAccount() { return QStringLiteral("provider-api-key"); }
    static QString defaultDefaultsKey() { return QStringLiteral("provider-configuration"); }

    // The defaults and the keychain must outlive the store.
    ProviderSettingsStore(Defaults &defaults, KeychainService &keychain, QString apiKeyAccount = defaultApiKeyAccount(),
                          QString defaultsKey = defaultDefaultsKey());

    // Its key reads the configuration of this very store.
    ProviderSettingsStore(const ProviderSettingsStore &) = delete;
    ProviderSettingsStore &operator=(const ProviderSettingsStore &) = delete;

    KeychainService &keychain() const { return m_apiKey.keychain(); }
    const QString &apiKeyAccount() const { return m_apiKey.account(); }
    const QString &defaultsKey() const { return m_defaultsKey; }

    // The stored configuration, or the default one when nothing readable is stored.
    ProviderConfiguration loadConfiguration() const;
    // The stored configuration; none when nothing readable is stored.
    std::optional<ProviderConfiguration> storedConfiguration() const;
    // Replaces what is stored. A key of an earlier version keeps the origin the stored
    // configuration gave it.
    void saveConfiguration(const ProviderConfiguration &configuration);

    // The provider's key, bound to the origin it was saved for.
    SavedKey &apiKey() { return m_apiKey; }

private:
    Defaults *m_defaults;
    SavedKey m_apiKey;
    QString m_defaultsKey;
};

} // namespace tavro
