#pragma once

#include "models/SocialConnectorProfile.h"
#include "platform/Defaults.h"
#include "services/KeychainService.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <expected>
#include <optional>

namespace tavro {

// Keeps the messaging profiles under one defaults key, laid over the built-ins, and
// carries the keychain that holds each profile's secret and webhook address. The
// stored list never holds either.
class SocialConnectorStore {
public:
    static inline const QString kDefaultsKey = QStringLiteral("tavro-agent-social-connectors-v1");

    // The keychain accounts of a profile's secret and of its webhook address.
    static QString secretAccount(const QString &id) { return QStringLiteral("social-") + id; }
    static QString webhookAccount(const QString &id) { return QStringLiteral("social-webhook-") + id; }

    SocialConnectorStore(Defaults &defaults, QString defaultsKey, KeychainService &keychain);

    const QString &defaultsKey() const { return m_defaultsKey; }
    KeychainService &keychain() const { return m_keychain; }

    // The stored profiles over the built-ins; the built-ins alone when nothing readable is
    // stored (an unreadable value is set aside first). Does not look at the keychain.
    QList<SocialConnectorProfile> load() const;
    // Writes the whole list; webhook addresses are left out.
    void save(const QList<SocialConnectorProfile> &profiles);

    // The profiles as the application starts with them: load(), each profile's secret
    // flag and webhook address read from the keychain (a failed read counts as none),
    // then its status from the local check. A webhook address still held in the clear
    // by an older stored list is moved into the keychain and the list rewritten without
    // it; otherwise nothing is written. The store must outlive the call.
    QCoro::Task<QList<SocialConnectorProfile>> loadWithCredentials();

    // What an edit of a profile's credentials could not save.
    struct CredentialErrors {
        std::optional<KeychainError> webhook;
        std::optional<KeychainError> secret;
    };
    // The profile after an edit of its credentials, and what could not be saved.
    struct CredentialResult {
        SocialConnectorProfile profile;
        CredentialErrors errors;
    };
    // Trims both texts; saves a changed webhook address (an empty one clears it) and a
    // non-empty secret to the keychain. On success the profile takes the new address or
    // sets its secret flag; on a failure it keeps what it had. An empty secret leaves
    // any saved one in place. The store must outlive the call.
    QCoro::Task<CredentialResult> storeCredentials(SocialConnectorProfile profile, QString webhookURL,
                                                   QString secret);

private:
    Defaults &m_defaults;
    const QString m_defaultsKey;
    KeychainService &m_keychain;
};

} // namespace tavro
