#pragma once

#include "platform/SecretStore.h"

namespace tavro {

// The desktop's Secret Service, through libsecret's synchronous calls. Items live in the
// default collection, keyed by service and account. There is no fallback: without a
// Secret Service every call fails with serviceUnavailable.
class LibsecretSecretStore final : public SecretStore {
public:
    qint32 update(const QString &service, const QString &account, const QByteArray &value) override;
    qint32 add(const QString &service, const QString &account, const QByteArray &value) override;
    Lookup copyMatching(const QString &service, const QString &account) override;
};

} // namespace tavro
