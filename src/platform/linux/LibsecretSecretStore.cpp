// glib's headers use `signals` as a name; keep Qt's macro away from them.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/linux/LibsecretSecretStore.h"

#include <QLoggingCategory>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcKeychain, "tavro.keychain")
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
    // No bus, nobody owning the Secret Service name, or a bus that cannot be reached.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return SecretStore::serviceUnavailable;
    return SecretStore::failure;
}

struct ValueUnref {
    void operator()(SecretValue *v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Looks the item up; status and, when found, its bytes.
SecretStore::Lookup lookup(const QByteArray &service, const QByteArray &account)
{
    GError *raw = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(schema(), nullptr, &raw, "service", service.constData(),
                                                       "account", account.constData(), nullptr));
    ErrorPtr error(raw);
    if (error)
        return {statusOf(error.get()), std::nullopt};
    if (!value)
        return {SecretStore::itemNotFound, std::nullopt};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    return {SecretStore::success, QByteArray(bytes, qsizetype(length))};
}

qint32 store(const QByteArray &service, const QByteArray &account, const QByteArray &value)
{
    // An empty secret is a valid value of zero bytes.
    ValuePtr secret(secret_value_new(value.constData(), gssize(value.size()), "application/octet-stream"));
    const QByteArray label = service + " " + account;
    GError *raw = nullptr;
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                              secret.get(), nullptr, &raw, "service",
                                                              service.constData(), "account", account.constData(),
                                                              nullptr);
    ErrorPtr error(raw);
    if (error)
        return statusOf(error.get());
    return stored ? SecretStore::success : SecretStore::failure;
}

} // namespace

qint32 LibsecretSecretStore::update(const QString &service, const QString &account, const QByteArray &value)
{
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const Lookup existing = lookup(s, a);
    if (existing.status != success)
        return existing.status;
    // Storing under the same attributes replaces the item's value in place.
    return store(s, a, value);
}

qint32 LibsecretSecretStore::add(const QString &service, const QString &account, const QByteArray &value)
{
    return store(service.toUtf8(), account.toUtf8(), value);
}

SecretStore::Lookup LibsecretSecretStore::copyMatching(const QString &service, const QString &account)
{
    return lookup(service.toUtf8(), account.toUtf8());
}

} // namespace tavro
