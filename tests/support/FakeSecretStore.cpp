/*
 * Keeps items in a hash keyed by service and account, and answers updates, adds and lookups as
 * coroutines. Each call is recorded at once, waits at the gate while answers are held, and only
 * then looks at the state and the items, so changes made during the wait decide its answer.
 * Updates and adds use up a forced status before they touch an item.
 */
#include "FakeSecretStore.h"

namespace tavro::test {

qint32 FakeSecretStore::stateStatus(Unlock unlock)
{
    // Only a locked collection asked with Unlock::ask counts a prompt. An unlock lasts, so later
    // calls succeed without prompting; a dismissed prompt leaves the state as it was and the call
    // answers locked.
    if (m_state == State::locked && unlock == Unlock::ask) {
        ++m_prompts;
        if (m_unlockAtPrompt)
            m_state = State::available;
    }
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
    // The loop walks a detached list, so a resumed call that ends up waiting again cannot disturb
    // it.
    for (const std::coroutine_handle<> handle : waiting)
        handle.resume();
}

QCoro::Task<qint32> FakeSecretStore::update(QString service, QString account, QByteArray value, QString origin,
                                            Unlock unlock)
{
    m_calls.append({QStringLiteral("update"), service, account});
    co_await gate();
    if (const qint32 status = stateStatus(unlock); status != success)
        co_return status;
    // A call that fails on the state returns earlier and leaves the forced status for a later
    // update.
    if (m_updateFailure)
        co_return *std::exchange(m_updateFailure, std::nullopt);
    const auto it = m_items.find(Key(service, account));
    if (it == m_items.end())
        co_return itemNotFound;
    *it = Item{value, origin};
    co_return success;
}

QCoro::Task<qint32> FakeSecretStore::add(QString service, QString account, QByteArray value, QString origin,
                                         Unlock unlock)
{
    m_calls.append({QStringLiteral("add"), service, account});
    co_await gate();
    if (const qint32 status = stateStatus(unlock); status != success)
        co_return status;
    if (m_addFailure)
        co_return *std::exchange(m_addFailure, std::nullopt);
    // Inserting replaces an item under the same key, so adding twice succeeds and keeps the second
    // value.
    m_items.insert(Key(service, account), Item{value, origin});
    co_return success;
}

QCoro::Task<SecretStore::Lookup> FakeSecretStore::copyMatching(QString service, QString account, Unlock unlock)
{
    m_calls.append({QStringLiteral("copy"), service, account});
    co_await gate();
    // The iterator stays valid below: nothing suspends after this point, and stateStatus() leaves
    // the items alone.
    const auto it = m_items.constFind(Key(service, account));
    // A locked collection without the item has nothing to unlock.
    if (m_state == State::locked && it == m_items.constEnd())
        co_return Lookup{itemNotFound, std::nullopt, {}};
    if (const qint32 status = stateStatus(unlock); status != success)
        co_return Lookup{status, std::nullopt, {}};
    if (it == m_items.constEnd())
        co_return Lookup{itemNotFound, std::nullopt, {}};
    co_return Lookup{success, it->value, it->origin};
}

void FakeSecretStore::plant(const QString &service, const QString &account, const QByteArray &value,
                            const QString &origin)
{
    m_items.insert(Key(service, account), Item{value, origin});
}

// Reads the hash directly, so it works in any state and leaves no call record or prompt.
std::optional<QByteArray> FakeSecretStore::item(const QString &service, const QString &account) const
{
    const auto it = m_items.constFind(Key(service, account));
    if (it == m_items.constEnd())
        return std::nullopt;
    return it->value;
}

std::optional<QString> FakeSecretStore::origin(const QString &service, const QString &account) const
{
    const auto it = m_items.constFind(Key(service, account));
    if (it == m_items.constEnd())
        return std::nullopt;
    return it->origin;
}

} // namespace tavro::test
