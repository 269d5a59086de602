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

void FakeSecretStore::releaseAnswers()
{
    m_held = false;
    // A resumed call may start the next one, which then answers at once.
    const auto waiting = std::exchange(m_waiting, {});
    for (const std::coroutine_handle<> handle : waiting)
        handle.resume();
}

QCoro::Task<qint32> FakeSecretStore::update(QString service, QString account, QByteArray value)
{
    m_calls.append({QStringLiteral("update"), service, account});
    co_await gate();
    if (const qint32 status = stateStatus(); status != success)
        co_return status;
    if (m_updateFailure)
        co_return *std::exchange(m_updateFailure, std::nullopt);
    const auto it = m_items.find(Key(service, account));
    if (it == m_items.end())
        co_return itemNotFound;
    *it = value;
    co_return success;
}

QCoro::Task<qint32> FakeSecretStore::add(QString service, QString account, QByteArray value)
{
    m_calls.append({QStringLiteral("add"), service, account});
    co_await gate();
    if (const qint32 status = stateStatus(); status != success)
        co_return status;
    if (m_addFailure)
        co_return *std::exchange(m_addFailure, std::nullopt);
    m_items.insert(Key(service, account), value);
    co_return success;
}

QCoro::Task<SecretStore::Lookup> FakeSecretStore::copyMatching(QString service, QString account)
{
    m_calls.append({QStringLiteral("copy"), service, account});
    co_await gate();
    if (const qint32 status = stateStatus(); status != success)
        co_return Lookup{status, std::nullopt};
    const auto it = m_items.constFind(Key(service, account));
    if (it == m_items.constEnd())
        co_return Lookup{itemNotFound, std::nullopt};
    co_return Lookup{success, *it};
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
