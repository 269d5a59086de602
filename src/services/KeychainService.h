#pragma once

#include "core/Clock.h"
#include "core/QCoroCompat.h"
#include "platform/SecretStore.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <deque>
#include <expected>
#include <memory>

namespace tavro {

// A failure of the keychain.
struct KeychainError {
    enum class Kind { unexpectedStatus, missingItem, invalidData, originUnknown };

    Kind kind = Kind::unexpectedStatus;
    // The store's status code, for unexpectedStatus; the message says what a known one
    // means and what to do.
    qint32 status = 0;

    static KeychainError unexpectedStatus(qint32 status) { return {Kind::unexpectedStatus, status}; }
    static KeychainError missingItem() { return {Kind::missingItem, 0}; }
    static KeychainError invalidData() { return {Kind::invalidData, 0}; }
    // A key saved by an earlier version whose address is not known any more: it is not sent.
    static KeychainError originUnknown() { return {Kind::originUnknown, 0}; }

    QString message() const;
    bool operator==(const KeychainError &) const = default;
};

// What a question (or a swarm) answers when its API key could not be read for another
// reason than that none is saved: the key, not the provider, is what failed.
QString apiKeyReadFailureText(const KeychainError &error);

// Whether a secret holds a line break (CR, LF) or a NUL character, which no key or token
// has: one pasted with them would go into every request's header and break it, so it is
// not saved.
bool holdsLineBreakOrNul(QStringView secret);
// What the user is told of such a secret, pasted into the field of that name; `what` is
// what the field holds ("key", "token", "address").
QString secretFieldRefusal(const QString &field, const QString &what);

// A saved secret and the origin it was saved for (empty when it has none).
struct SavedSecret {
    QString secret;
    QString origin;
    bool operator==(const SavedSecret &) const = default;
};

// The one store of secrets: provider keys and connector secrets, each an item of one
// service and an account name, holding the secret's UTF-8 bytes and the origin it may be
// sent to. Every call goes to the store and is awaited, so an unlock prompt never holds up
// the caller's thread.
//
// Calls reach the store one at a time, so the keyring never shows two unlock prompts at
// once; a call that waited behind a prompt the user dismissed does not ask again. A read
// gives up after `answerTime` on the clock and reports that the keyring did not answer.
class KeychainService {
public:
    // The service of every item the application writes.
    static QString applicationService() { return QStringLiteral("org.tavro.TavroAgent"); }
    static constexpr std::chrono::milliseconds answerTime{10'000};

    // Who a call is made for, which decides whether it may ask to unlock the keyring.
    enum class Caller {
        // The user's own request (a question, a save, a test): it may show the unlock
        // prompt, unless it waited behind one that was dismissed meanwhile.
        user,
        // A call of the program's own (start-up, statuses, connector flags): once an unlock
        // prompt was dismissed it asks no more, until the keyring answers a call again.
        background,
    };

    // The store and the clock must outlive the service, and the service every call it has
    // begun.
    KeychainService(SecretStore &store, QString service, Clock &clock);

    const QString &service() const { return m_service; }

    // Creates the item or replaces its value and origin.
    QCoro::Task<std::expected<void, KeychainError>> save(QString secret, QString account, QString origin = {},
                                                         Caller caller = Caller::user);
    // The saved secret, exactly as it was saved.
    QCoro::Task<std::expected<QString, KeychainError>> read(QString account, Caller caller = Caller::background);
    // The same with the origin it was saved for.
    QCoro::Task<std::expected<SavedSecret, KeychainError>> readWithOrigin(QString account,
                                                                          Caller caller = Caller::background);
    // Completes once the store has answered every call begun before this one.
    QCoro::Task<void> answered();

private:
    struct TurnAwaiter {
        KeychainService *keychain;
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> handle) { keychain->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    TurnAwaiter turn() { return TurnAwaiter{this}; }
    void passTurn();
    // Whether a call that began when `declines` prompts had been dismissed may ask now.
    SecretStore::Unlock unlockFor(Caller caller, quint64 declines) const;
    void noteAnswer(qint32 status, SecretStore::Unlock unlock);
    // The lookup in its turn; nothing is asked once the caller has given up.
    QCoro::Task<SecretStore::Lookup> lookupInTurn(QString account, Caller caller, std::shared_ptr<bool> abandoned);

    SecretStore *m_store;
    QString m_service;
    Clock *m_clock;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
    // Unlock prompts dismissed so far, and whether the keyring stayed locked since the last.
    quint64 m_declines = 0;
    bool m_declined = false;
};

} // namespace tavro
