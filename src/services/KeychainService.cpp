/*
 * Runs reads and saves of secrets against the store one at a time, in the order they began. A read
 * or save awaits turn(), asks the store, records the answer with noteAnswer() and hands over with
 * passTurn(). The calls share m_busy, the queue m_waiting and the two decline fields without any
 * lock, so they and the store's answers belong on one thread. Whatever takes a turn must pass it
 * on, or the calls queued behind it wait forever.
 */
#include "services/KeychainService.h"

#include "core/AwaitWithin.h"
#include "core/TextUtils.h"
#include "models/KeyStatusTexts.h"

#include <algorithm>

namespace tavro {

QString KeychainError::message() const
{
    switch (kind) {
    case Kind::unexpectedStatus:
        // What happened, and what the user can do about it.
        switch (status) {
        case SecretStore::serviceUnavailable:
            return QStringLiteral("No keyring is running: the session bus has no Secret Service. Install or start a "
                                  "keyring such as GNOME Keyring or KWallet, then try again.");
        case SecretStore::locked:
            return QStringLiteral("The keyring is locked. Unlock it, then try again.");
        case SecretStore::accessDenied:
            return QStringLiteral("The keyring denied Tavro Agent access. Allow it in the keyring, then try again.");
        case SecretStore::notAnswering:
            return kKeyringSilentStatus;
        default:
            return QStringLiteral("Keyring returned status %1.").arg(status);
        }
    case Kind::missingItem:
        return QStringLiteral("No API key is saved yet.");
    case Kind::invalidData:
        return QStringLiteral("The saved keyring item could not be read.");
    case Kind::originUnknown:
        return QStringLiteral("The saved key does not say which address it was saved for, so it is not sent. Paste "
                              "it again in Settings and press Save.");
    }
    // Not reached for the listed kinds, since each case above returns.
    return {};
}

QString apiKeyReadFailureText(const KeychainError &error)
{
    if (error.kind == KeychainError::Kind::originUnknown)
        return QStringLiteral("Your saved API key was not sent: the address it was saved for is not known. Open "
                              "Settings in the main window, paste the API key again, then press Save and Test.");
    return QStringLiteral("I could not read the API key from the keyring. ") + error.message();
}

bool holdsLineBreakOrNul(QStringView secret)
{
    return std::ranges::any_of(secret, [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\0'; });
}

QString secretFieldRefusal(const QString &field, const QString &what)
{
    // Both values go into one arg() call, so a %2 inside the field's name is not taken for a
    // placeholder.
    return QStringLiteral("The %1 field holds a line break or a NUL character, which no %2 has, so nothing was saved "
                          "or sent. Copy it again, paste only the %2, then press Save.")
        .arg(field, what);
}

KeychainService::KeychainService(SecretStore &store, QString service, Clock &clock)
    : m_store(&store)
    , m_service(std::move(service))
    , m_clock(&clock)
{
}

// With the store free, the call claims the turn here and runs on without suspending; otherwise
// await_suspend() puts it at the back of the queue.
bool KeychainService::TurnAwaiter::await_ready() noexcept
{
    if (keychain->m_busy)
        return false;
    keychain->m_busy = true;
    return true;
}

void KeychainService::passTurn()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // m_busy stays true through the handover, so a call that begins meanwhile queues instead of
    // overtaking. The handle leaves the queue before it is resumed, because the resumed call may
    // run to its own passTurn() inside resume().
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    next.resume();
}

// Two calls begin while m_declines is 0. The first has its prompt dismissed, which makes it 1; the
// second still carries 0 and gets Unlock::never. A user call begun after that carries 1 and may
// ask again.
SecretStore::Unlock KeychainService::unlockFor(Caller caller, quint64 declines) const
{
    // The user saw the prompt this call waited behind and dismissed it.
    if (m_declines != declines)
        return SecretStore::Unlock::never;
    if (caller == Caller::background && m_declined)
        return SecretStore::Unlock::never;
    return SecretStore::Unlock::ask;
}

void KeychainService::noteAnswer(qint32 status, SecretStore::Unlock unlock)
{
    // Locked counts as a dismissal only when the call was allowed to ask; a call sent with
    // Unlock::never says nothing about the user. Only a success clears m_declined, while
    // m_declines never goes back.
    if (status == SecretStore::locked && unlock == SecretStore::Unlock::ask) {
        ++m_declines;
        m_declined = true;
    } else if (status == SecretStore::success) {
        m_declined = false;
    }
}

QCoro::Task<std::expected<void, KeychainError>> KeychainService::save(QString secret, QString account,
                                                                      QString origin, Caller caller)
{
    // Must be read before the turn is awaited: read afterwards, it would already include a prompt
    // dismissed during the wait.
    const quint64 declines = m_declines;
    co_await turn();
    const SecretStore::Unlock unlock = unlockFor(caller, declines);
    const QByteArray bytes = secret.toUtf8();
    // Update first, then add if there is no such item, both within one turn, so no other call of
    // this service comes between them. Only the last status is noted and returned.
    qint32 status = co_await m_store->update(m_service, account, bytes, origin, unlock);
    if (status == SecretStore::itemNotFound)
        status = co_await m_store->add(m_service, account, bytes, origin, unlock);
    noteAnswer(status, unlock);
    passTurn();
    if (status != SecretStore::success)
        co_return std::unexpected(KeychainError::unexpectedStatus(status));
    co_return std::expected<void, KeychainError>{};
}

QCoro::Task<SecretStore::Lookup> KeychainService::lookupInTurn(QString account, Caller caller,
                                                               std::shared_ptr<bool> abandoned)
{
    const quint64 declines = m_declines;
    co_await turn();
    // The reader gave up while this lookup was still queued, so the store is not asked, but the
    // turn still has to be passed on.
    if (*abandoned) {
        passTurn();
        co_return SecretStore::Lookup{SecretStore::notAnswering, std::nullopt, {}};
    }
    const SecretStore::Unlock unlock = unlockFor(caller, declines);
    SecretStore::Lookup found = co_await m_store->copyMatching(m_service, account, unlock);
    noteAnswer(found.status, unlock);
    passTurn();
    co_return found;
}

QCoro::Task<std::expected<SavedSecret, KeychainError>> KeychainService::readWithOrigin(QString account, Caller caller)
{
    // The store keeps running after the limit; its late answer is dropped.
    auto abandoned = std::make_shared<bool>(false);
    // The limit covers the wait for the turn as well as the store's answer. The flag is shared
    // because the lookup can outlive this coroutine; one already at the store keeps its turn until
    // the store answers.
    const std::optional<SecretStore::Lookup> found =
        co_await awaitWithin(*m_clock, answerTime, lookupInTurn(account, caller, abandoned));
    if (!found) {
        *abandoned = true;
        co_return std::unexpected(KeychainError::unexpectedStatus(SecretStore::notAnswering));
    }
    if (found->status == SecretStore::itemNotFound)
        co_return std::unexpected(KeychainError::missingItem());
    if (found->status != SecretStore::success)
        co_return std::unexpected(KeychainError::unexpectedStatus(found->status));
    if (!found->data)
        co_return std::unexpected(KeychainError::invalidData());
    std::optional<QString> secret = text::strictUtf8(*found->data);
    if (!secret)
        co_return std::unexpected(KeychainError::invalidData());
    co_return SavedSecret{*secret, found->origin};
}

QCoro::Task<std::expected<QString, KeychainError>> KeychainService::read(QString account, Caller caller)
{
    auto saved = co_await readWithOrigin(account, caller);
    if (!saved)
        co_return std::unexpected(saved.error());
    co_return saved->secret;
}

QCoro::Task<void> KeychainService::answered()
{
    // The queue is first in, first out, so getting the turn means that the earlier calls are done;
    // it is handed on at once.
    co_await turn();
    passTurn();
}

} // namespace tavro
