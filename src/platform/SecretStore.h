#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tavro {

// Generic password items of the desktop's secret store: one value per service and
// account, and beside it the origin the secret may be sent to (empty for a secret that
// goes nowhere, and for an item saved without one). Every operation answers with a
// status code; 0 is success. Operations are awaited: a locked store may hold its answer
// while the desktop asks to unlock it.
class SecretStore {
public:
    static constexpr qint32 success = 0;
    // No item exists for the service and account.
    static constexpr qint32 itemNotFound = -25300;
    // No secret store answers (no session bus, or no Secret Service on it).
    static constexpr qint32 serviceUnavailable = -25291;
    // The collection holding the item is locked and could not be unlocked.
    static constexpr qint32 locked = -25308;
    // The store refused the caller.
    static constexpr qint32 accessDenied = -25293;
    // The store owns its name but gave no answer in time.
    static constexpr qint32 notAnswering = -25320;
    // Any other failure of the store.
    static constexpr qint32 failure = -26276;

    // Whether a call may ask the desktop to unlock a locked collection (its unlock
    // prompt); without it a locked collection answers `locked` at once.
    enum class Unlock { ask, never };

    struct Lookup {
        qint32 status = success;
        // The item's value when the status is success.
        std::optional<QByteArray> data;
        // The origin saved with the item; empty when it has none.
        QString origin;
    };

    virtual ~SecretStore() = default;

    // Replaces the value and origin of an existing item; itemNotFound when there is none.
    virtual QCoro::Task<qint32> update(QString service, QString account, QByteArray value, QString origin,
                                       Unlock unlock) = 0;
    // Creates the item.
    virtual QCoro::Task<qint32> add(QString service, QString account, QByteArray value, QString origin,
                                    Unlock unlock) = 0;
    // The value and origin of the item of the service and account.
    virtual QCoro::Task<Lookup> copyMatching(QString service, QString account, Unlock unlock) = 0;
};

} // namespace tavro
