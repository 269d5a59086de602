#include "platform/linux/LibsecretSecretStore.h"
#include "services/KeychainService.h"

#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/ProgramSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using test::await;

namespace {

// A service name of this run only, so runs never see each other's items.
QString runService()
{
    static const QString name = u"org.tavro.TavroAgent.test-"_s + QUuid::createUuid().toString(QUuid::Id128);
    return name;
}

// Both ways of calling libsecret: its asynchronous API on Qt's GLib loop, and its
// blocking calls on a worker where the loop is not GLib's.
class SecretServiceKeychain : public ::testing::TestWithParam<LibsecretSecretStore::Calls> {};

INSTANTIATE_TEST_SUITE_P(Calls, SecretServiceKeychain,
                         ::testing::Values(LibsecretSecretStore::Calls::automatic,
                                           LibsecretSecretStore::Calls::onWorker),
                         [](const auto &info) {
                             return info.param == LibsecretSecretStore::Calls::automatic ? "Asynchronous" : "OnWorker";
                         });

TEST_P(SecretServiceKeychain, SavesReplacesAndReadsThroughTheRealKeyring)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    LibsecretSecretStore store(GetParam());
    const QString service = runService() + QString::number(int(GetParam()));
    KeychainService keychain(store, service);

    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).error(), KeychainError::missingItem());
    const auto first = await(keychain.save(u"first"_s, u"provider-api-key"_s));
    ASSERT_TRUE(first) << first.error().message().toStdString();
    ASSERT_TRUE(await(keychain.save(u"  second \u00fc "_s, u"provider-api-key"_s)));
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).value(), u"  second \u00fc "_s);

    // Saving again replaced the value: still one item.
    EXPECT_EQ(await(store.copyMatching(service, u"provider-api-key"_s)).data, QByteArray("  second \xc3\xbc "));

    ASSERT_TRUE(await(keychain.save(QString(), u"voice-api-key"_s)));
    const auto empty = await(keychain.read(u"voice-api-key"_s));
    ASSERT_TRUE(empty) << empty.error().message().toStdString();
    EXPECT_TRUE(empty->isEmpty());
}

TEST_P(SecretServiceKeychain, ItemsOfAnotherServiceStayApart)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    LibsecretSecretStore store(GetParam());
    const QString service = runService() + QString::number(int(GetParam()));
    KeychainService ours(store, service);
    KeychainService theirs(store, service + u".other"_s);
    ASSERT_TRUE(await(theirs.save(u"theirs"_s, u"social-A"_s)));
    EXPECT_EQ(await(ours.read(u"social-A"_s)).error(), KeychainError::missingItem());
    ASSERT_TRUE(await(ours.save(u"ours"_s, u"social-A"_s)));
    EXPECT_EQ(await(theirs.read(u"social-A"_s)).value(), u"theirs"_s);
    EXPECT_EQ(await(ours.read(u"social-A"_s)).value(), u"ours"_s);
}

// The asynchronous calls need GLib's loop on the GUI thread, which Qt uses on Linux.
TEST(SecretService, TheGuiThreadRunsGlibsLoop)
{
    if (qEnvironmentVariableIsSet("QT_NO_GLIB"))
        GTEST_SKIP() << "QT_NO_GLIB is set";
    EXPECT_TRUE(LibsecretSecretStore::threadRunsGlibLoop());
}

// Runs only inside the child process below, where the session bus cannot be reached.
TEST(SecretServiceChild, WithoutSecretService)
{
    if (qEnvironmentVariableIntValue("TAVRO_KEYCHAIN_CHILD") != 1)
        GTEST_SKIP() << "runs only as the child of WithoutASecretServiceEveryCallFails";
    for (const auto calls : {LibsecretSecretStore::Calls::automatic, LibsecretSecretStore::Calls::onWorker}) {
        LibsecretSecretStore store(calls);
        KeychainService keychain(store, runService());
        const auto saved = await(keychain.save(u"secret"_s, u"provider-api-key"_s));
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), KeychainError::unexpectedStatus(SecretStore::serviceUnavailable));
        EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).error(),
                  KeychainError::unexpectedStatus(SecretStore::serviceUnavailable));
    }
}

// libsecret keeps its bus connection for the process, so checks against another bus run
// in a fresh process: this binary, with only the child test of that name.
void expectChildPasses(const QString &childTest, const QString &busAddress)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRO_KEYCHAIN_CHILD"_s, u"1"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
    env.remove(u"DISPLAY"_s); // no bus may be autolaunched through the X server
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=SecretServiceChild."_s + childTest});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST(SecretService, WithoutASecretServiceEveryCallFails)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    expectChildPasses(u"WithoutSecretService"_s, u"unix:path=/nonexistent/tavro-no-bus"_s);
}

// A Secret Service that takes every call and answers none, as one does while its unlock
// prompt is open. Registered on the bus through Qt's own connection.
class SilentSecretService final : public QDBusVirtualObject {
public:
    // Takes the Secret Service's name and path on the session bus.
    bool serve()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerVirtualObject(u"/org/freedesktop/secrets"_s, this, QDBusConnection::SubPath) &&
               bus.registerService(u"org.freedesktop.secrets"_s);
    }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
    std::atomic<int> calls{0};
};

TEST(SecretServiceChild, WithASilentSecretService)
{
    if (qEnvironmentVariableIntValue("TAVRO_KEYCHAIN_CHILD") != 1)
        GTEST_SKIP() << "runs only as the child of ASilentSecretServiceHoldsUpNoThread";
    SilentSecretService silent;
    ASSERT_TRUE(silent.serve());

    for (const auto calls : {LibsecretSecretStore::Calls::automatic, LibsecretSecretStore::Calls::onWorker}) {
        const int before = silent.calls;
        LibsecretSecretStore store(calls);
        KeychainService keychain(store, runService());
        bool answered = false;
        keychain.read(u"provider-api-key"_s).then([&answered](const std::expected<QString, KeychainError> &) {
            answered = true;
        });
        // The store is waiting for the service, and the thread serves events meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.calls > before; }, 10000)) << int(calls);
        bool timerRan = false;
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }));
        EXPECT_FALSE(answered);
    }
}

TEST(SecretService, ASilentSecretServiceHoldsUpNoThread)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::PrivateBus bus(dir.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "needs dbus-daemon";
    expectChildPasses(u"WithASilentSecretService"_s, bus.address());
}

// Runs only as the child of TheProgramLaunchesWhileTheKeyringIsSilent: a silent Secret
// Service on the session bus until the parent ends it.
TEST(SecretServiceChild, ServesASilentSecretService)
{
    if (qEnvironmentVariableIntValue("TAVRO_KEYCHAIN_CHILD") != 1)
        GTEST_SKIP() << "runs only as the child of TheProgramLaunchesWhileTheKeyringIsSilent";
    SilentSecretService silent;
    ASSERT_TRUE(silent.serve());
    std::fputs("serving\n", stdout);
    std::fflush(stdout);
    // Ended by the parent long before this.
    EXPECT_FALSE(QTest::qWaitFor([] { return false; }, 100'000));
}

// The program's windows, tray, shortcuts and launch come up while the keyring sits on its
// answer, as it does while an unlock prompt waits.
TEST(SecretService, TheProgramLaunchesWhileTheKeyringIsSilent)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (!test::ProgramRun::programBuilt())
        GTEST_SKIP() << "the program is not built";
    test::ProgramSession session(test::ProgramSession::Bus::own);
    ASSERT_TRUE(session.busRuns()) << "needs dbus-daemon";
    QProcess keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRO_KEYCHAIN_CHILD"_s, u"1"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.busAddress());
    env.remove(u"DISPLAY"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    keyring.setProcessEnvironment(env);
    keyring.start(QCoreApplication::applicationFilePath(),
                  {u"--gtest_filter=SecretServiceChild.ServesASilentSecretService"_s});
    ASSERT_TRUE(keyring.waitForStarted());
    QByteArray said;
    while (!said.contains("serving") && keyring.waitForReadyRead(30'000))
        said += keyring.readAllStandardOutput();
    ASSERT_TRUE(said.contains("serving")) << said.constData();

    test::ProgramRun app(session);
    EXPECT_TRUE(app.waitFor("Tavro Agent launched.")) << app.text();
    app.signal(SIGTERM);
    EXPECT_TRUE(app.waitForEnd()) << app.text();
    keyring.kill();
    keyring.waitForFinished();
}

// A collection that stays locked, as when its unlock prompt is dismissed or cannot be
// shown: the item is there but cannot be read, which is told apart from no item at all.
TEST(SecretServiceChild, WithALockedCollection)
{
    if (qEnvironmentVariableIntValue("TAVRO_KEYCHAIN_CHILD") != 1)
        GTEST_SKIP() << "runs only as the child of ALockedCollectionIsReportedAsLocked";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(u"org.freedesktop.secrets"_s); },
                                10000));
    {
        LibsecretSecretStore store;
        KeychainService keychain(store, runService());
        ASSERT_TRUE(await(keychain.save(u"sk-kept"_s, u"provider-api-key"_s)));
    }
    const QDBusMessage lock = bus.call(
        QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                       u"org.freedesktop.Secret.Service"_s, u"Lock"_s)
        << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(u"/org/freedesktop/secrets/collection/login"_s)}));
    ASSERT_EQ(lock.type(), QDBusMessage::ReplyMessage) << lock.errorMessage().toStdString();

    for (const auto calls : {LibsecretSecretStore::Calls::automatic, LibsecretSecretStore::Calls::onWorker}) {
        LibsecretSecretStore store(calls);
        KeychainService keychain(store, runService());
        const auto read = await(keychain.read(u"provider-api-key"_s));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), KeychainError::unexpectedStatus(SecretStore::locked)) << int(calls);
        EXPECT_EQ(read.error().message(), u"The keyring is locked. Unlock it, then try again."_s);
        EXPECT_EQ(await(keychain.read(u"voice-api-key"_s)).error(), KeychainError::missingItem())
            << "an item that is not there is still missing";
    }
}

// The desktop's keyring of a session of the test's own, unlocked, then locked again.
TEST(SecretService, ALockedCollectionIsReportedAsLocked)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::PrivateBus bus(dir.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "needs dbus-daemon";
    // It makes and unlocks a login collection with an empty password, and ends with the bus.
    QProcess keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    env.insert(u"HOME"_s, dir.path());
    QDir(dir.path()).mkpath(u"run"_s);
    QFile::setPermissions(dir.filePath(u"run"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"run"_s));
    keyring.setProcessEnvironment(env);
    keyring.start(u"gnome-keyring-daemon"_s, {u"--unlock"_s, u"--components=secrets"_s});
    ASSERT_TRUE(keyring.waitForStarted()) << "needs gnome-keyring";
    keyring.write("\n");
    keyring.closeWriteChannel();
    ASSERT_TRUE(keyring.waitForFinished(10000));
    expectChildPasses(u"WithALockedCollection"_s, bus.address());
}

} // namespace
