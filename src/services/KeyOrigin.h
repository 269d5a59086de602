#pragma once

#include "platform/Defaults.h"
#include "services/KeychainService.h"

#include <QString>
#include <QStringView>

#include <expected>
#include <functional>
#include <optional>

namespace tavro {

// Where a saved key may be sent: the scheme, host and port of an address, as
// "https://api.example.com:443". An address that cannot carry a request gives an empty
// origin, which no address matches.
QString keyOrigin(QStringView baseAddress);

// Whether a key saved for `origin` may go to `baseAddress`.
bool keyBelongsTo(const QString &origin, QStringView baseAddress);

// The saved key of one account, bound to the origin it was saved for. The origin is kept
// beside the key in the keyring, so losing, resetting or setting aside the settings never
// sends the key elsewhere.
class SavedKey {
public:
    // The address of the configuration the settings hold now; none when they hold none.
    using StoredBaseAddress = std::function<std::optional<QString>()>;

    // The defaults and the keychain must outlive it.
    SavedKey(Defaults &defaults, KeychainService &keychain, QString account, StoredBaseAddress storedBaseAddress);

    KeychainService &keychain() const { return *m_keychain; }
    const QString &account() const { return m_account; }

    // The key when it was saved for the origin of `baseAddress`; a key saved for another
    // origin reads as a missing item. A key saved before the keyring kept origins belongs
    // to the origin the settings keep beside it or, older still, to that of the
    // configuration they hold; it is then saved again with that origin. When the settings
    // hold neither it is not given: originUnknown.
    QCoro::Task<std::expected<QString, KeychainError>> keyFor(QString baseAddress, KeychainService::Caller caller);
    // Saves the key bound to the origin of `baseAddress`.
    QCoro::Task<std::expected<void, KeychainError>> save(QString key, QString baseAddress);

    // The origin of the saved key as the keyring last told it (empty when no key is
    // saved); none before it has told, or when the key's origin is not known.
    const std::optional<QString> &knownOrigin() const { return m_knownOrigin; }

    // Before the stored configuration is replaced: a key of an earlier version that only
    // that configuration binds keeps its origin in the settings (none when no
    // configuration is stored).
    void pinLegacyOrigin();

private:
    QString legacyOrigin() const;
    QString settingsKey() const;

    Defaults *m_defaults;
    KeychainService *m_keychain;
    QString m_account;
    StoredBaseAddress m_storedBaseAddress;
    std::optional<QString> m_knownOrigin;
};

} // namespace tavro
