// glib's headers use `signals` as a name; keep Qt's macro away from them.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/linux/LibsecretSecretStore.h"

#include "core/WorkerCall.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <coroutine>
#include <functional>
#include <QLoggingCategory>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcKeychain, "tavro.keyring")
}

namespace tavro {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "org.tavro.TavroAgent.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

struct ErrorFree {
    void operator()(GError *e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The caller gets only the status; the reason of a real failure goes to the log (it
// never holds the secret).
qint32 statusOf(const GError *error)
{
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        return SecretStore::itemNotFound;
    qCWarning(lcKeychain) << "the Secret Service refused:" << error->message;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return SecretStore::locked;
    if ((error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_ACCESS_DENIED) ||
        (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_PERMISSION_DENIED))
        return SecretStore::accessDenied;
    // No bus, nobody owning the Secret Service name, or a bus that cannot be reached.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return SecretStore::serviceUnavailable;
    return SecretStore::failure;
}

struct ValueUnref {
    void operator()(SecretValue *v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

SecretStore::Lookup lookupResult(ValuePtr value, ErrorPtr error)
{
    if (error)
        return {statusOf(error.get()), std::nullopt};
    if (!value)
        return {SecretStore::itemNotFound, std::nullopt};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    return {SecretStore::success, QByteArray(bytes, qsizetype(length))};
}

qint32 storeResult(gboolean stored, ErrorPtr error)
{
    if (error)
        return statusOf(error.get());
    return stored ? SecretStore::success : SecretStore::failure;
}

// An empty secret is a valid value of zero bytes.
ValuePtr secretValue(const QByteArray &value)
{
    return ValuePtr(secret_value_new(value.constData(), gssize(value.size()), "application/octet-stream"));
}

QByteArray labelOf(const QByteArray &service, const QByteArray &account)
{
    return service + " " + account;
}

// A lookup finds no value both when there is no item and when the item's collection stayed
// locked (an unlock prompt dismissed); a search that does not unlock tells them apart.
SecretStore::Lookup missingOrLocked(GList *items, ErrorPtr error)
{
    const bool found = items != nullptr;
    g_list_free_full(items, g_object_unref);
    if (error)
        return {statusOf(error.get()), std::nullopt};
    if (!found)
        return {SecretStore::itemNotFound, std::nullopt};
    qCWarning(lcKeychain) << "the keyring item exists but its collection stayed locked";
    return {SecretStore::locked, std::nullopt};
}

SecretStore::Lookup lookupBlocking(const QByteArray &service, const QByteArray &account)
{
    GError *raw = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(schema(), nullptr, &raw, "service", service.constData(),
                                                       "account", account.constData(), nullptr));
    if (value || raw)
        return lookupResult(std::move(value), ErrorPtr(raw));
    GList *items = secret_password_search_sync(schema(), SECRET_SEARCH_NONE, nullptr, &raw, "service",
                                               service.constData(), "account", account.constData(), nullptr);
    return missingOrLocked(items, ErrorPtr(raw));
}

qint32 storeBlocking(const QByteArray &service, const QByteArray &account, const QByteArray &value)
{
    const ValuePtr secret = secretValue(value);
    GError *raw = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, labelOf(service, account).constData(), secret.get(), nullptr, &raw,
        "service", service.constData(), "account", account.constData(), nullptr);
    return storeResult(stored, ErrorPtr(raw));
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ResultPtr = std::unique_ptr<GAsyncResult, ObjectUnref>;

// Awaits one asynchronous libsecret call. `start` begins it with the callback and its
// data; the coroutine resumes from the callback, which GLib runs in the main context
// of the thread that made the call.
class AsyncCall {
public:
    using Start = std::function<void(GAsyncReadyCallback callback, gpointer data)>;

    explicit AsyncCall(Start start)
        : m_start(std::move(start))
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        // The callback may resume (and end) the coroutine before start returns: nothing
        // of this object is touched after it.
        const Start start = std::move(m_start);
        start(&AsyncCall::done, this);
    }
    ResultPtr await_resume() noexcept { return std::move(m_result); }

private:
    static void done(GObject *, GAsyncResult *result, gpointer data)
    {
        auto *self = static_cast<AsyncCall *>(data);
        self->m_result.reset(G_ASYNC_RESULT(g_object_ref(result)));
        self->m_handle.resume();
    }

    Start m_start;
    std::coroutine_handle<> m_handle;
    ResultPtr m_result;
};

} // namespace

LibsecretSecretStore::LibsecretSecretStore(Calls calls)
    : m_calls(calls)
{
}

bool LibsecretSecretStore::threadRunsGlibLoop()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

bool LibsecretSecretStore::asynchronousHere() const
{
    return m_calls == Calls::automatic && threadRunsGlibLoop();
}

QCoro::Task<SecretStore::Lookup> LibsecretSecretStore::lookup(QByteArray service, QByteArray account)
{
    if (!asynchronousHere()) {
        auto call = startOnWorker([service, account] { return lookupBlocking(service, account); },
                                  QStringLiteral("keyring call"));
        const Lookup found = co_await workerResult(std::move(call));
        co_return found;
    }
    AsyncCall call([&service, &account](GAsyncReadyCallback callback, gpointer data) {
        secret_password_lookup(schema(), nullptr, callback, data, "service", service.constData(), "account",
                               account.constData(), nullptr);
    });
    const ResultPtr result = co_await std::move(call);
    GError *raw = nullptr;
    ValuePtr value(secret_password_lookup_binary_finish(result.get(), &raw));
    if (value || raw)
        co_return lookupResult(std::move(value), ErrorPtr(raw));
    AsyncCall search([&service, &account](GAsyncReadyCallback callback, gpointer data) {
        secret_password_search(schema(), SECRET_SEARCH_NONE, nullptr, callback, data, "service", service.constData(),
                               "account", account.constData(), nullptr);
    });
    const ResultPtr searched = co_await std::move(search);
    GList *items = secret_password_search_finish(searched.get(), &raw);
    co_return missingOrLocked(items, ErrorPtr(raw));
}

QCoro::Task<qint32> LibsecretSecretStore::store(QByteArray service, QByteArray account, QByteArray value)
{
    if (!asynchronousHere()) {
        auto call = startOnWorker([service, account, value] { return storeBlocking(service, account, value); },
                                  QStringLiteral("keyring call"));
        const qint32 status = co_await workerResult(std::move(call));
        co_return status;
    }
    const ValuePtr secret = secretValue(value);
    const QByteArray label = labelOf(service, account);
    AsyncCall call([&](GAsyncReadyCallback callback, gpointer data) {
        secret_password_store_binary(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.get(), nullptr,
                                     callback, data, "service", service.constData(), "account", account.constData(),
                                     nullptr);
    });
    const ResultPtr result = co_await std::move(call);
    GError *raw = nullptr;
    const gboolean stored = secret_password_store_finish(result.get(), &raw);
    co_return storeResult(stored, ErrorPtr(raw));
}

QCoro::Task<qint32> LibsecretSecretStore::update(QString service, QString account, QByteArray value)
{
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const Lookup existing = co_await lookup(s, a);
    if (existing.status != success)
        co_return existing.status;
    // Storing under the same attributes replaces the item's value in place.
    const qint32 stored = co_await store(s, a, value);
    co_return stored;
}

QCoro::Task<qint32> LibsecretSecretStore::add(QString service, QString account, QByteArray value)
{
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const qint32 stored = co_await store(s, a, value);
    co_return stored;
}

QCoro::Task<SecretStore::Lookup> LibsecretSecretStore::copyMatching(QString service, QString account)
{
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const Lookup found = co_await lookup(s, a);
    co_return found;
}

} // namespace tavro
