#include "FakeSecretStore.h"

namespace tavro::test {

qint32 FakeSecretStore::stateStatus() const
{
    switch (m_state) {
    case State::available:
        return success;
    case State::noService:
        return serviceUnavailable;
    case State::locked:
        return locked;
    }
    return failure;
}

qint32 FakeSecretStore::update(const QString &service, const QString &account, const QByteArray &value)
{
    m_calls.append({QStringLiteral("update"), service, account});
    if (const qint32 status = stateStatus(); status != success)
        return status;
    if (m_updateFailure)
        return *std::exchange(m_updateFailure, std::nullopt);
    const auto it = m_items.find(Key(service, account));
    if (it == m_items.end())
        return itemNotFound;
    *it = value;
    return success;
}

qint32 FakeSecretStore::add(const QString &service, const QString &account, const QByteArray &value)
{
    m_calls.append({QStringLiteral("add"), service, account});
    if (const qint32 status = stateStatus(); status != success)
        return status;
    if (m_addFailure)
        return *std::exchange(m_addFailure, std::nullopt);
    m_items.insert(Key(service, account), value);
    return success;
}

SecretStore::Lookup FakeSecretStore::copyMatching(const QString &service, const QString &account)
{
    m_calls.append({QStringLiteral("copy"), service, account});
    if (const qint32 status = stateStatus(); status != success)
        return {status, std::nullopt};
    const auto it = m_items.constFind(Key(service, account));
    if (it == m_items.constEnd())
        return {itemNotFound, std::nullopt};
    return {success, *it};
}

void FakeSecretStore::plant(const QString &service, const QString &account, const QByteArray &value)
{
    m_items.insert(Key(service, account), value);
}

std::optional<QByteArray> FakeSecretStore::item(const QString &service, const QString &account) const
{
    const auto it = m_items.constFind(Key(service, account));
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace tavro::test
