#include "services/KeychainService.h"

#include "core/TextUtils.h"

namespace tavro {

QString KeychainError::message() const
{
    switch (kind) {
    case Kind::unexpectedStatus:
        return QStringLiteral("Keyring returned status %1.").arg(status);
    case Kind::missingItem:
        return QStringLiteral("No API key is saved yet.");
    case Kind::invalidData:
        return QStringLiteral("The saved keyring item could not be read.");
    }
    return {};
}

KeychainService::KeychainService(SecretStore &store, QString service)
    : m_store(&store)
    , m_service(std::move(service))
{
}

QCoro::Task<std::expected<void, KeychainError>> KeychainService::save(QString secret, QString account) const
{
    const QByteArray bytes = secret.toUtf8();
    const qint32 updated = co_await m_store->update(m_service, account, bytes);
    if (updated == SecretStore::success)
        co_return std::expected<void, KeychainError>{};
    if (updated != SecretStore::itemNotFound)
        co_return std::unexpected(KeychainError::unexpectedStatus(updated));
    const qint32 added = co_await m_store->add(m_service, account, bytes);
    if (added != SecretStore::success)
        co_return std::unexpected(KeychainError::unexpectedStatus(added));
    co_return std::expected<void, KeychainError>{};
}

QCoro::Task<std::expected<QString, KeychainError>> KeychainService::read(QString account) const
{
    const SecretStore::Lookup found = co_await m_store->copyMatching(m_service, account);
    if (found.status == SecretStore::itemNotFound)
        co_return std::unexpected(KeychainError::missingItem());
    if (found.status != SecretStore::success)
        co_return std::unexpected(KeychainError::unexpectedStatus(found.status));
    if (!found.data)
        co_return std::unexpected(KeychainError::invalidData());
    std::optional<QString> secret = text::strictUtf8(*found.data);
    if (!secret)
        co_return std::unexpected(KeychainError::invalidData());
    co_return *secret;
}

} // namespace tavro
