#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavro {

// Generic password items of the desktop's secret store: one value per service and
// account. Every operation answers with a status code; 0 is success.
class SecretStore {
public:
    static constexpr qint32 success = 0;
    // No item exists for the service and account.
    static constexpr qint32 itemNotFound = -25300;
    // No secret store answers (no session bus, or no Secret Service on it).
    static constexpr qint32 serviceUnavailable = -25291;
    // The collection holding the item is locked and could not be unlocked.
    static constexpr qint32 locked = -25308;
    // Any other failure of the store.
    static constexpr qint32 failure = -26276;

    struct Lookup {
        qint32 status = success;
        // The item's value when the status is success.
        std::optional<QByteArray> data;
    };

    virtual ~SecretStore() = default;

    // Replaces the value of an existing item; itemNotFound when there is none.
    virtual qint32 update(const QString &service, const QString &account, const QByteArray &value) = 0;
    // Creates the item.
    virtual qint32 add(const QString &service, const QString &account, const QByteArray &value) = 0;
    // The value of the one item of the service and account.
    virtual Lookup copyMatching(const QString &service, const QString &account) = 0;
};

} // namespace tavro
