#include "services/KeychainService.h"

#include "core/TextUtils.h"

namespace tavro {

QString KeychainError::message() const
{
    switch (kind) {
    case Kind::unexpectedStatus:
        return QStringLiteral("Keychain returned status %1.").arg(status);
    case Kind::missingItem:
        return QStringLiteral("No API key is saved yet.");
    case Kind::invalidData:
        return QStringLiteral("The saved Keychain item could not be read.");
    }
    return {};
}

KeychainService::KeychainService(SecretStore &store, QString service)
    : m_store(&store)
    , m_service(std::move(service))
{
}

std::expected<void, KeychainError> KeychainService::save(const QString &secret, const QString &account) const
{
    const QByteArray bytes = secret.toUtf8();
    const qint32 updated = m_store->update(m_service, account, bytes);
    if (updated == SecretStore::success)
        return {};
    if (updated != SecretStore::itemNotFound)
        return std::unexpected(KeychainError::unexpectedStatus(updated));
    const qint32 added = m_store->add(m_service, account, bytes);
    if (added != SecretStore::success)
        return std::unexpected(KeychainError::unexpectedStatus(added));
    return {};
}

std::expected<QString, KeychainError> KeychainService::read(const QString &account) const
{
    const SecretStore::Lookup found = m_store->copyMatching(m_service, account);
    if (found.status == SecretStore::itemNotFound)
        return std::unexpected(KeychainError::missingItem());
    if (found.status != SecretStore::success)
        return std::unexpected(KeychainError::unexpectedStatus(found.status));
    if (!found.data)
        return std::unexpected(KeychainError::invalidData());
    std::optional<QString> secret = text::strictUtf8(*found.data);
    if (!secret)
        return std::unexpected(KeychainError::invalidData());
    return *secret;
}

} // namespace tavro
