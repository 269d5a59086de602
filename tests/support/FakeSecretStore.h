#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QList>
#include <QPair>

namespace tavro::test {

// Secret items held in memory. It fails the way the desktop's store does: with no
// service every call fails, with a locked collection reads and writes fail, and an
// absent item is itemNotFound. Tests may also plant raw bytes and force a status.
class FakeSecretStore final : public SecretStore {
public:
    enum class State { available, noService, locked };

    qint32 update(const QString &service, const QString &account, const QByteArray &value) override;
    qint32 add(const QString &service, const QString &account, const QByteArray &value) override;
    Lookup copyMatching(const QString &service, const QString &account) override;

    void setState(State state) { m_state = state; }
    // The next update / add answers with this status instead (once).
    void failNextUpdate(qint32 status) { m_updateFailure = status; }
    void failNextAdd(qint32 status) { m_addFailure = status; }

    void plant(const QString &service, const QString &account, const QByteArray &value);
    std::optional<QByteArray> item(const QString &service, const QString &account) const;
    int itemCount() const { return int(m_items.size()); }

    // What was asked, in order: "update", "add" or "copy", then service and account.
    struct Call {
        QString operation, service, account;
        bool operator==(const Call &) const = default;
    };
    const QList<Call> &calls() const { return m_calls; }

private:
    qint32 stateStatus() const;
    using Key = QPair<QString, QString>;
    State m_state = State::available;
    std::optional<qint32> m_updateFailure;
    std::optional<qint32> m_addFailure;
    QHash<Key, QByteArray> m_items;
    QList<Call> m_calls;
};

} // namespace tavro::test
