#pragma once

#include "core/QCoroCompat.h"
#include "platform/SecretStore.h"

#include <QString>

#include <QCoroTask>

#include <expected>

namespace tavro {

// A failure of the keychain.
struct KeychainError {
    enum class Kind { unexpectedStatus, missingItem, invalidData };

    Kind kind = Kind::unexpectedStatus;
    // The store's status code, for unexpectedStatus; the message says what a known one
    // means and what to do.
    qint32 status = 0;

    static KeychainError unexpectedStatus(qint32 status) { return {Kind::unexpectedStatus, status}; }
    static KeychainError missingItem() { return {Kind::missingItem, 0}; }
    static KeychainError invalidData() { return {Kind::invalidData, 0}; }

    QString message() const;
    bool operator==(const KeychainError &) const = default;
};

// What a question (or a swarm) answers when its API key could not be read for another
// reason than that none is saved: the key, not the provider, is what failed.
QString apiKeyReadFailureText(const KeychainError &error);

// The one store of secrets: provider keys and connector secrets, each an item of one
// service and an account name, holding the secret's UTF-8 bytes. Keeps no state; every
// call goes to the store and is awaited, so an unlock prompt never holds up the caller's
// thread.
class KeychainService {
public:
    // The service of every item the application writes.
    static QString applicationService() { return QStringLiteral("org.tavro.TavroAgent"); }

    // The store must outlive the service, and the service every call it has begun.
    KeychainService(SecretStore &store, QString service);

    const QString &service() const { return m_service; }

    // Creates the item or replaces its value.
    QCoro::Task<std::expected<void, KeychainError>> save(QString secret, QString account) const;
    // The saved secret, exactly as it was saved.
    QCoro::Task<std::expected<QString, KeychainError>> read(QString account) const;

private:
    SecretStore *m_store;
    QString m_service;
};

} // namespace tavro
