#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <coroutine>
#include <vector>

namespace tavro::test {

// Secret items held in memory. It fails the way the desktop's store does: with no
// service every call fails, with a locked collection reads and writes fail, and an
// absent item is itemNotFound. A call that may ask to unlock a locked collection shows
// an unlock prompt, which is dismissed unless the test lets it unlock. Tests may also
// plant raw bytes and force a status, and hold answers back the way an open unlock
// prompt does.
class FakeSecretStore final : public SecretStore {
public:
    enum class State { available, noService, locked };

    QCoro::Task<qint32> update(QString service, QString account, QByteArray value, QString origin,
                               Unlock unlock) override;
    QCoro::Task<qint32> add(QString service, QString account, QByteArray value, QString origin,
                            Unlock unlock) override;
    QCoro::Task<Lookup> copyMatching(QString service, QString account, Unlock unlock) override;

    // While held, every call is recorded and then waits; release lets the waiting calls
    // answer, in order, with the store as it is then.
    void holdAnswers() { m_held = true; }
    void releaseAnswers();
    int waitingCalls() const { return int(m_waiting.size()); }

    void setState(State state) { m_state = state; }
    // Whether the next unlock prompt unlocks the collection (as the user typing the
    // password does) instead of being dismissed.
    void unlockAtPrompt(bool unlock) { m_unlockAtPrompt = unlock; }
    // The unlock prompts shown so far.
    int prompts() const { return m_prompts; }
    // The next update / add answers with this status instead (once).
    void failNextUpdate(qint32 status) { m_updateFailure = status; }
    void failNextAdd(qint32 status) { m_addFailure = status; }

    // An item as saved with `origin`; without one, as an earlier version saved it.
    void plant(const QString &service, const QString &account, const QByteArray &value, const QString &origin = {});
    std::optional<QByteArray> item(const QString &service, const QString &account) const;
    // The origin saved with the item; none without an item.
    std::optional<QString> origin(const QString &service, const QString &account) const;
    int itemCount() const { return int(m_items.size()); }

    // What was asked, in order: "update", "add" or "copy", then service and account.
    struct Call {
        QString operation, service, account;
        bool operator==(const Call &) const = default;
    };
    const QList<Call> &calls() const { return m_calls; }

private:
    struct Gate {
        FakeSecretStore *store;
        bool await_ready() const noexcept { return !store->m_held; }
        void await_suspend(std::coroutine_handle<> handle) { store->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Gate gate() { return Gate{this}; }

    // The state once the call has asked what it may: a locked collection may be unlocked.
    qint32 stateStatus(Unlock unlock);
    bool m_held = false;
    std::vector<std::coroutine_handle<>> m_waiting;
    using Key = QPair<QString, QString>;
    struct Item {
        QByteArray value;
        QString origin;
    };
    State m_state = State::available;
    bool m_unlockAtPrompt = false;
    int m_prompts = 0;
    std::optional<qint32> m_updateFailure;
    std::optional<qint32> m_addFailure;
    QHash<Key, Item> m_items;
    QList<Call> m_calls;
};

} // namespace tavro::test
