// glib's headers use `signals` as a name; keep Qt's macro away from them.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/linux/LibsecretSecretStore.h"

#include "core/WorkerCall.h"

#include <QAbstractEventDispatcher>
#include <QList>
#include <QLoggingCategory>
#include <QThread>

#include <coroutine>
#include <functional>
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
            // Where the secret may be sent; items of earlier versions have none.
            {"origin", SECRET_SCHEMA_ATTRIBUTE_STRING},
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
    // A service that owns its name but keeps its answer past the bus's time-out is there.
    if ((error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT) ||
        (error->domain == G_DBUS_ERROR &&
         (error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_TIMEOUT ||
          error->code == G_DBUS_ERROR_TIMED_OUT)))
        return SecretStore::notAnswering;
    // No bus, nobody owning the Secret Service name, or a bus that cannot be reached.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return SecretStore::serviceUnavailable;
    return SecretStore::failure;
}

struct ValueUnref {
    void operator()(SecretValue *v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

using ItemPtr = std::shared_ptr<SecretItem>;

// One item of a search, read out on the thread that searched.
struct FoundItem {
    ItemPtr item;
    QString origin;
    bool locked = false;
    guint64 modified = 0;
    std::optional<QByteArray> value;
};

struct Search {
    qint32 status = SecretStore::success;
    QList<FoundItem> items;
};

// Takes the list and its references.
Search searchResult(GList *items, ErrorPtr error)
{
    Search search;
    if (error) {
        g_list_free_full(items, g_object_unref);
        search.status = statusOf(error.get());
        return search;
    }
    for (GList *l = items; l; l = l->next) {
        auto *item = static_cast<SecretItem *>(l->data);
        FoundItem found;
        found.item = ItemPtr(item, [](SecretItem *i) { g_object_unref(i); });
        GHashTable *attributes = secret_item_get_attributes(item);
        if (const auto *origin = static_cast<const gchar *>(g_hash_table_lookup(attributes, "origin")))
            found.origin = QString::fromUtf8(origin);
        g_hash_table_unref(attributes);
        found.locked = secret_item_get_locked(item);
        found.modified = secret_item_get_modified(item);
        if (const ValuePtr value{secret_item_get_secret(item)}) {
            gsize length = 0;
            const gchar *bytes = secret_value_get(value.get(), &length);
            found.value = QByteArray(bytes, qsizetype(length));
        }
        search.items.append(std::move(found));
    }
    g_list_free(items);
    return search;
}

struct TableUnref {
    void operator()(GHashTable *t) const { g_hash_table_unref(t); }
};
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;

// The attributes of the service and account, and of the origin when one is given.
TablePtr attributes(const QByteArray &service, const QByteArray &account, const QByteArray *origin = nullptr)
{
    GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup(service.constData()));
    g_hash_table_insert(table, g_strdup("account"), g_strdup(account.constData()));
    if (origin && !origin->isEmpty())
        g_hash_table_insert(table, g_strdup("origin"), g_strdup(origin->constData()));
    return TablePtr(table);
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

SecretSearchFlags searchFlags(SecretStore::Unlock unlock, bool withSecrets)
{
    int flags = SECRET_SEARCH_ALL;
    if (unlock == SecretStore::Unlock::ask)
        flags |= SECRET_SEARCH_UNLOCK;
    if (withSecrets)
        flags |= SECRET_SEARCH_LOAD_SECRETS;
    return SecretSearchFlags(flags);
}

qint32 storedStatus(gboolean stored, ErrorPtr error)
{
    if (error)
        return statusOf(error.get());
    return stored ? SecretStore::success : SecretStore::failure;
}

Search searchBlocking(const QByteArray &service, const QByteArray &account, SecretSearchFlags flags)
{
    GError *raw = nullptr;
    const TablePtr query = attributes(service, account);
    GList *items = secret_service_search_sync(nullptr, schema(), query.get(), flags, nullptr, &raw);
    return searchResult(items, ErrorPtr(raw));
}

qint32 storeBlocking(const QByteArray &service, const QByteArray &account, const QByteArray &origin,
                     const QByteArray &value)
{
    const ValuePtr secret = secretValue(value);
    const TablePtr item = attributes(service, account, &origin);
    GError *raw = nullptr;
    const gboolean stored = secret_service_store_sync(nullptr, schema(), item.get(), SECRET_COLLECTION_DEFAULT,
                                                      labelOf(service, account).constData(), secret.get(), nullptr,
                                                      &raw);
    return storedStatus(stored, ErrorPtr(raw));
}

qint32 deleteBlocking(const ItemPtr &item)
{
    GError *raw = nullptr;
    const gboolean deleted = secret_item_delete_sync(item.get(), nullptr, &raw);
    return storedStatus(deleted, ErrorPtr(raw));
}

struct CollectionState {
    qint32 status = SecretStore::success;
    bool locked = false;
};

CollectionState collectionState(SecretCollection *collection, ErrorPtr error)
{
    if (error)
        return {statusOf(error.get()), false};
    // No default collection yet: storing makes one.
    if (!collection)
        return {};
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    return {SecretStore::success, locked};
}

CollectionState defaultCollectionBlocking()
{
    GError *raw = nullptr;
    SecretCollection *collection =
        secret_collection_for_alias_sync(nullptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw);
    return collectionState(collection, ErrorPtr(raw));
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

// Whether the item went away between the search and the reading of its value: it was
// found unlocked, yet has no value.
bool vanished(const FoundItem &item)
{
    return !item.locked && !item.value;
}

// The newest item that is still there: the one saved last, when an earlier save could not
// remove the one it replaced. Each item keeps its own origin, so whichever is read goes
// only there. None when every item went away.
const FoundItem *newest(const QList<FoundItem> &items)
{
    const FoundItem *best = nullptr;
    for (const FoundItem &item : items) {
        if (vanished(item))
            continue;
        if (!best || item.modified > best->modified || (item.modified == best->modified && best->origin.isEmpty()))
            best = &item;
    }
    return best;
}

} // namespace

struct LibsecretSecretStore::Steps {
    // Each step runs asynchronously where the thread runs GLib's loop, else on a worker.
    static QCoro::Task<Search> search(bool async, QByteArray service, QByteArray account, SecretSearchFlags flags)
    {
        if (!async) {
            auto call = startOnWorker([service, account, flags] { return searchBlocking(service, account, flags); },
                                      QStringLiteral("keyring call"));
            Search found = co_await workerResult(std::move(call));
            co_return found;
        }
        const TablePtr query = attributes(service, account);
        AsyncCall call([&query, flags](GAsyncReadyCallback callback, gpointer data) {
            secret_service_search(nullptr, schema(), query.get(), flags, nullptr, callback, data);
        });
        const ResultPtr result = co_await std::move(call);
        GError *raw = nullptr;
        GList *items = secret_service_search_finish(nullptr, result.get(), &raw);
        co_return searchResult(items, ErrorPtr(raw));
    }

    static QCoro::Task<qint32> store(bool async, QByteArray service, QByteArray account, QByteArray origin,
                                     QByteArray value)
    {
        if (!async) {
            auto call = startOnWorker([service, account, origin, value] {
                return storeBlocking(service, account, origin, value);
            }, QStringLiteral("keyring call"));
            const qint32 status = co_await workerResult(std::move(call));
            co_return status;
        }
        const ValuePtr secret = secretValue(value);
        const TablePtr item = attributes(service, account, &origin);
        const QByteArray label = labelOf(service, account);
        AsyncCall call([&](GAsyncReadyCallback callback, gpointer data) {
            secret_service_store(nullptr, schema(), item.get(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                 secret.get(), nullptr, callback, data);
        });
        const ResultPtr result = co_await std::move(call);
        GError *raw = nullptr;
        const gboolean stored = secret_service_store_finish(nullptr, result.get(), &raw);
        co_return storedStatus(stored, ErrorPtr(raw));
    }

    static QCoro::Task<qint32> remove(bool async, ItemPtr item)
    {
        if (!async) {
            auto call = startOnWorker([item] { return deleteBlocking(item); }, QStringLiteral("keyring call"));
            const qint32 status = co_await workerResult(std::move(call));
            co_return status;
        }
        AsyncCall call([&item](GAsyncReadyCallback callback, gpointer data) {
            secret_item_delete(item.get(), nullptr, callback, data);
        });
        const ResultPtr result = co_await std::move(call);
        GError *raw = nullptr;
        const gboolean deleted = secret_item_delete_finish(item.get(), result.get(), &raw);
        co_return storedStatus(deleted, ErrorPtr(raw));
    }

    static QCoro::Task<CollectionState> defaultCollection(bool async)
    {
        if (!async) {
            auto call = startOnWorker([] { return defaultCollectionBlocking(); }, QStringLiteral("keyring call"));
            const CollectionState state = co_await workerResult(std::move(call));
            co_return state;
        }
        AsyncCall call([](GAsyncReadyCallback callback, gpointer data) {
            secret_collection_for_alias(nullptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, callback,
                                        data);
        });
        const ResultPtr result = co_await std::move(call);
        GError *raw = nullptr;
        SecretCollection *collection = secret_collection_for_alias_finish(result.get(), &raw);
        co_return collectionState(collection, ErrorPtr(raw));
    }

    // Stores the item, then removes the other items of its account: an item saved with
    // another origin (or with none) must not outlive the one that replaced it.
    static QCoro::Task<qint32> storeAlone(bool async, QByteArray service, QByteArray account, QByteArray origin,
                                          QByteArray value)
    {
        const qint32 stored = co_await store(async, service, account, origin, value);
        if (stored != SecretStore::success)
            co_return stored;
        const Search others = co_await search(async, service, account, searchFlags(Unlock::never, false));
        if (others.status != SecretStore::success)
            qCWarning(lcKeychain) << "could not look for the items the new one replaces";
        for (const FoundItem &other : others.items) {
            if (other.origin.toUtf8() == origin)
                continue;
            if (co_await remove(async, other.item) != SecretStore::success)
                qCWarning(lcKeychain) << "could not remove a replaced keyring item of" << account;
        }
        co_return SecretStore::success;
    }
};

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

QCoro::Task<qint32> LibsecretSecretStore::update(QString service, QString account, QByteArray value, QString origin,
                                                 Unlock unlock)
{
    const bool async = asynchronousHere();
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const Search existing = co_await Steps::search(async, s, a, searchFlags(unlock, false));
    if (existing.status != success)
        co_return existing.status;
    if (existing.items.isEmpty())
        co_return itemNotFound;
    for (const FoundItem &item : existing.items) {
        if (item.locked) {
            qCWarning(lcKeychain) << "the keyring item exists but its collection stayed locked";
            co_return locked;
        }
    }
    const qint32 stored = co_await Steps::storeAlone(async, s, a, origin.toUtf8(), value);
    co_return stored;
}

QCoro::Task<qint32> LibsecretSecretStore::add(QString service, QString account, QByteArray value, QString origin,
                                              Unlock unlock)
{
    const bool async = asynchronousHere();
    if (unlock == Unlock::never) {
        // Storing into a locked collection would ask to unlock it.
        const CollectionState collection = co_await Steps::defaultCollection(async);
        if (collection.status != success)
            co_return collection.status;
        if (collection.locked)
            co_return locked;
    }
    const qint32 stored = co_await Steps::storeAlone(async, service.toUtf8(), account.toUtf8(), origin.toUtf8(), value);
    co_return stored;
}

QCoro::Task<SecretStore::Lookup> LibsecretSecretStore::copyMatching(QString service, QString account, Unlock unlock)
{
    const bool async = asynchronousHere();
    // An item that went away between the search and the reading of its value (a save
    // replaced it) is no item: a second search finds what replaced it, if anything.
    for (int attempt = 1;; ++attempt) {
        const Search found = co_await Steps::search(async, service.toUtf8(), account.toUtf8(), searchFlags(unlock, true));
        if (found.status != success)
            co_return Lookup{found.status, std::nullopt, {}};
        if (const FoundItem *item = newest(found.items)) {
            // A locked item is told apart from no item: its unlock prompt was dismissed, or not asked.
            if (item->locked) {
                qCWarning(lcKeychain) << "the keyring item exists but its collection stayed locked";
                co_return Lookup{locked, std::nullopt, {}};
            }
            co_return Lookup{success, item->value, item->origin};
        }
        if (found.items.isEmpty() || attempt == 2)
            co_return Lookup{itemNotFound, std::nullopt, {}};
    }
}

} // namespace tavro
