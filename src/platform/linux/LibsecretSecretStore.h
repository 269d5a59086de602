#pragma once

#include "platform/SecretStore.h"

namespace tavro {

// The desktop's Secret Service through libsecret. Items live in the default collection,
// keyed by service and account, with the origin as a third attribute. There is no
// fallback: without a Secret Service every call fails with serviceUnavailable.
//
// Saving stores the new item and then removes the account's other items, so an item saved
// with another origin never outlives the one that replaced it; should that removal fail,
// a read takes the newest item, which went only to its own origin anyway. An item that
// another save removed while a read was reading it is not there: the read looks once more
// and finds what replaced it, or reports no item (never a locked keyring).
//
// Calls use libsecret's asynchronous API, whose answers arrive through the GLib main
// context that Qt's event loop runs, so an unlock prompt never holds up the calling
// thread. On a thread whose event loop is not GLib's (QT_NO_GLIB) those answers would
// never come; there each step runs libsecret's blocking form on a thread of its own.
class LibsecretSecretStore final : public SecretStore {
public:
    enum class Calls {
        // Asynchronous where the calling thread runs GLib's loop, else on a worker.
        automatic,
        // Always the blocking form on a worker.
        onWorker,
    };

    explicit LibsecretSecretStore(Calls calls = Calls::automatic);

    QCoro::Task<qint32> update(QString service, QString account, QByteArray value, QString origin,
                               Unlock unlock) override;
    QCoro::Task<qint32> add(QString service, QString account, QByteArray value, QString origin,
                            Unlock unlock) override;
    QCoro::Task<Lookup> copyMatching(QString service, QString account, Unlock unlock) override;

    // Whether the calling thread's event loop dispatches GLib's main context.
    static bool threadRunsGlibLoop();

private:
    struct Steps;
    bool asynchronousHere() const;

    Calls m_calls;
};

} // namespace tavro
