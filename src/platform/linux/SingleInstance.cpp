#include "platform/linux/SingleInstance.h"

#include "core/AwaitWithin.h"
#include "core/CancelToken.h"
#include "core/Clock.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QVariantMap>

#include <QCoroDBusPendingCall>
#include <QCoroLocalSocket>

using namespace Qt::Literals::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcInstance, "tavro.instance")
}

namespace tavro {

namespace {

// How long a later start waits for the bus to give the name; it may be busy starting.
constexpr int kAnswerTimeoutMs = 10'000;
// The calls to the first instance, which the clock cuts short long before this.
constexpr int kCallTimeoutMs = 60'000;
// How often a later start tries the socket of a first instance that is still making it.
constexpr std::chrono::milliseconds kConnectRetry{50};
// Why the first instance did not show itself, as the second start tells it after
// "Tavro Agent is already running, but it did not answer: ".
const QString kNoAnswer = u"no reply came within 10 seconds. If it stays stuck, end it, then start Tavro Agent "
                          "again."_s;
const QString kEnded = u"it ended before it could answer. Start Tavro Agent again."_s;
// The local socket's one request and its answer.
constexpr QByteArrayView kActivate = "activate\n";
constexpr QByteArrayView kShown = "shown\n";
// DBUS_NAME_FLAG_DO_NOT_QUEUE, and RequestName's answers.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kExists = 3;
constexpr uint kAlreadyOwner = 4;

// The freedesktop Application interface: Activate asks the instance to show itself.
class ApplicationObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationObject(SingleInstance *instance)
        : m_instance(instance)
    {
    }

public Q_SLOTS:
    void Activate(const QVariantMap &platformData)
    {
        Q_UNUSED(platformData)
        Q_EMIT m_instance->activationRequested();
    }

private:
    SingleInstance *m_instance;
};

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// The lock file's or the socket's path: the name with `suffix`, in the runtime folder.
QString runtimePath(const QString &name, const QString &suffix)
{
    return runtimeFolder() + u'/' + name + suffix;
}

} // namespace

SingleInstance::SingleInstance(QString name, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_ownClock(clock ? nullptr : std::make_unique<SystemClock>())
    , m_clock(clock ? clock : m_ownClock.get())
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::objectPath(const QString &name)
{
    return u'/' + QString(name).replace(u'.', u'/');
}

QCoro::Task<SingleInstance::Claim> SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return claimLockFile();

    // Answered before the name is ours, so a start right after this one is served.
    m_busObject = std::make_unique<ApplicationObject>(this);
    if (!bus.registerObject(objectPath(m_name), m_busObject.get(), QDBusConnection::ExportAllSlots))
        qCWarning(lcInstance) << "could not serve" << objectPath(m_name) << "on the session bus";
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("RequestName"));
    request << m_name << kDoNotQueue;
    QDBusPendingCall call = bus.asyncCall(request, kAnswerTimeoutMs);
    const QDBusMessage reply = co_await call;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const uint answer = reply.arguments().constFirst().toUInt();
        if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
            m_onBus = true;
            co_return Claim::first;
        }
        if (answer == kExists) {
            m_onBus = true;
            bus.unregisterObject(objectPath(m_name));
            m_busObject.reset();
            co_return Claim::another;
        }
    }
    qCWarning(lcInstance) << "the session bus did not give the name" << m_name << ":" << reply.errorMessage()
                          << "; using the lock file instead";
    bus.unregisterObject(objectPath(m_name));
    m_busObject.reset();
    co_return claimLockFile();
}

SingleInstance::Claim SingleInstance::claimLockFile()
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        qCWarning(lcInstance) << "there is no runtime folder for the lock file; a second start is not refused";
        return Claim::first;
    }
    m_lock = std::make_unique<QLockFile>(runtimePath(m_name, u".lock"_s));
    // Only a lock whose process is gone is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listenOnSocket();
        return Claim::first;
    }
    if (m_lock->error() == QLockFile::LockFailedError)
        return Claim::another;
    qCWarning(lcInstance) << "could not take the lock file" << m_lock->fileName()
                          << "; a second start is not refused";
    m_lock.reset();
    return Claim::first;
}

void SingleInstance::listenOnSocket()
{
    const QString path = runtimePath(m_name, u".socket"_s);
    // A socket left by an instance that is gone; the lock is ours now.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        qCWarning(lcInstance) << "could not listen on" << path << ":" << m_server->errorString();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    // Nothing else is ever asked here.
                    if (socket->bytesAvailable() > kActivate.size())
                        socket->disconnectFromServer();
                    return;
                }
                const bool activate = socket->readLine() == kActivate;
                if (activate)
                    socket->write(kShown.data(), kShown.size());
                socket->disconnectFromServer();
                if (activate)
                    Q_EMIT activationRequested();
            });
        }
    });
}

QCoro::Task<std::expected<void, QString>> SingleInstance::activateFirst()
{
    // The clock decides how long a busy or hung first instance is waited for; the calls
    // under it wait longer, and tries of a socket not yet made end with it.
    CancelSource givenUp;
    auto activation = m_onBus ? activateOnBus() : activateOverSocket(givenUp.token());
    const auto answered = co_await awaitWithin(*m_clock, answerTime, std::move(activation));
    givenUp.cancel();
    if (!answered)
        co_return std::unexpected(kNoAnswer);
    co_return *answered;
}

QCoro::Task<std::expected<void, QString>> SingleInstance::activateOnBus()
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_name, objectPath(m_name),
                                                       QString::fromLatin1(applicationInterface),
                                                       QStringLiteral("Activate"));
    call << QVariantMap();
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return std::expected<void, QString>{};
    // Qt's own text of a D-Bus error names its causes for a developer; the user gets one.
    const QDBusError::ErrorType error = QDBusError(reply).type();
    qCWarning(lcInstance) << "the first instance did not answer:" << reply.errorName() << reply.errorMessage();
    if (error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut)
        co_return std::unexpected(kNoAnswer);
    if (error == QDBusError::ServiceUnknown || error == QDBusError::UnknownObject ||
        error == QDBusError::UnknownInterface || error == QDBusError::UnknownMethod ||
        error == QDBusError::Disconnected)
        co_return std::unexpected(kEnded);
    co_return std::unexpected(u"the session bus refused the call (%1)."_s.arg(reply.errorName()));
}

bool SingleInstance::firstHasEnded()
{
    if (!m_lock || !m_lock->tryLock(0))
        return false;
    // Its lock was free: the first instance is gone. This start does not become the first.
    m_lock->unlock();
    return true;
}

QCoro::Task<std::expected<void, QString>> SingleInstance::activateOverSocket(CancelToken givenUp)
{
    const QString path = runtimePath(m_name, u".socket"_s);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(path);
        if (socket.state() == QLocalSocket::ConnectingState)
            co_await qCoro(socket).waitForConnected(kCallTimeoutMs);
        if (givenUp.isCancelled())
            co_return std::unexpected(kNoAnswer);
        if (socket.state() == QLocalSocket::ConnectedState)
            break;
        // A first instance that has just taken the lock makes its socket right after (or
        // replaces the one a killed instance left): several starts at once meet it so.
        const QLocalSocket::LocalSocketError error = socket.error();
        const bool notMadeYet =
            error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
        if (!notMadeYet) {
            qCWarning(lcInstance) << "could not reach the first instance:" << socket.errorString();
            co_return std::unexpected(kEnded);
        }
        if (firstHasEnded()) {
            qCWarning(lcInstance) << "the first instance ended before it made" << path;
            co_return std::unexpected(kEnded);
        }
        socket.abort();
        if (!co_await m_clock->sleep(kConnectRetry, givenUp))
            co_return std::unexpected(kNoAnswer);
    }
    socket.write(kActivate.data(), kActivate.size());
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState)
            co_return std::unexpected(kEnded);
        const bool arrived = co_await qCoro(socket).waitForReadyRead(kCallTimeoutMs);
        if (!arrived)
            co_return std::unexpected(kNoAnswer);
    }
    if (socket.readLine() != kShown)
        co_return std::unexpected(u"it gave an answer Tavro Agent does not know."_s);
    co_return std::expected<void, QString>{};
}

} // namespace tavro

#include "SingleInstance.moc"
