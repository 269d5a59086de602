// glib's headers use `signals` as a name; keep Qt's macro away from them.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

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
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// How many items the Secret Service holds for the service and account, asked over the bus.
int itemsOf(const QString &service, const QString &account)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage search = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                         u"org.freedesktop.Secret.Service"_s, u"SearchItems"_s);
    search << QVariant::fromValue(QMap<QString, QString>{{u"service"_s, service}, {u"account"_s, account}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    const auto paths = [](const QVariant &v) { return qdbus_cast<QList<QDBusObjectPath>>(v).size(); };
    return int(paths(reply.arguments()[0]) + paths(reply.arguments()[1]));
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
    ManualClock clock;
    KeychainService keychain(store, service, clock);

    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).error(), KeychainError::missingItem());
    const auto first = await(keychain.save(u"first"_s, u"provider-api-key"_s));
    ASSERT_TRUE(first) << first.error().message().toStdString();
    ASSERT_TRUE(await(keychain.save(u"  second \u00fc "_s, u"provider-api-key"_s)));
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).value(), u"  second \u00fc "_s);

    // Saving again replaced the value: still one item.
    EXPECT_EQ(await(store.copyMatching(service, u"provider-api-key"_s, SecretStore::Unlock::never)).data, QByteArray("  second \xc3\xbc "));

    // The origin goes with the secret, and a save with another origin (or an item of an
    // earlier version, saved with none) leaves only the new item.
    ASSERT_EQ(await(store.add(service, u"social-1"_s, "earlier", QString(), SecretStore::Unlock::ask)), 0);
    ASSERT_TRUE(await(keychain.save(u"sk-a"_s, u"social-1"_s, u"http://127.0.0.1:8080"_s)));
    EXPECT_EQ(await(keychain.readWithOrigin(u"social-1"_s)).value(), (SavedSecret{u"sk-a"_s, u"http://127.0.0.1:8080"_s}));
    ASSERT_TRUE(await(keychain.save(u"sk-b"_s, u"social-1"_s, u"https://api.example.com:443"_s)));
    EXPECT_EQ(await(keychain.readWithOrigin(u"social-1"_s)).value(),
              (SavedSecret{u"sk-b"_s, u"https://api.example.com:443"_s}));
    EXPECT_EQ(itemsOf(service, u"social-1"_s), 1);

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
    ManualClock clock;
    KeychainService ours(store, service, clock);
    KeychainService theirs(store, service + u".other"_s, clock);
    ASSERT_TRUE(await(theirs.save(u"theirs"_s, u"social-A"_s)));
    EXPECT_EQ(await(ours.read(u"social-A"_s)).error(), KeychainError::missingItem());
    ASSERT_TRUE(await(ours.save(u"ours"_s, u"social-A"_s)));
    EXPECT_EQ(await(theirs.read(u"social-A"_s)).value(), u"theirs"_s);
    EXPECT_EQ(await(ours.read(u"social-A"_s)).value(), u"ours"_s);
}

// Holds back the first reading of item values (GetSecrets) that libsecret sends on the
// session bus, so the keyring can change between a read's search and the reading of what
// it found; `meanwhile` runs on the main thread with what lets the call go on.
class HeldValueReading {
public:
    using Release = std::function<void()>;

    explicit HeldValueReading(std::function<void(const QString &itemPath, Release release)> meanwhile)
        : m_bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
        , m_meanwhile(std::move(meanwhile))
    {
        if (m_bus)
            m_filter = g_dbus_connection_add_filter(m_bus, &HeldValueReading::filter, this, nullptr);
    }
    ~HeldValueReading()
    {
        if (m_bus) {
            g_dbus_connection_remove_filter(m_bus, m_filter);
            g_object_unref(m_bus);
        }
    }
    HeldValueReading(const HeldValueReading &) = delete;
    HeldValueReading &operator=(const HeldValueReading &) = delete;

    bool ready() const { return m_bus != nullptr; }
    bool held() const { return m_held; }

private:
    // On GDBus's own thread, for every message of the connection.
    static GDBusMessage *filter(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer data)
    {
        auto *self = static_cast<HeldValueReading *>(data);
        if (incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            qstrcmp(g_dbus_message_get_member(message), "GetSecrets") != 0 || self->m_held.exchange(true))
            return message;
        GVariant *paths = g_variant_get_child_value(g_dbus_message_get_body(message), 0);
        QString first;
        if (g_variant_n_children(paths) > 0) {
            GVariant *path = g_variant_get_child_value(paths, 0);
            first = QString::fromUtf8(g_variant_get_string(path, nullptr));
            g_variant_unref(path);
        }
        g_variant_unref(paths);
        // Dropped here, sent later with its own serial, so its answer still finds the caller.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, message, first] {
                self->m_meanwhile(first, [self, message] {
                    GError *error = nullptr;
                    if (!g_dbus_connection_send_message(self->m_bus, message, G_DBUS_SEND_MESSAGE_FLAGS_PRESERVE_SERIAL,
                                                        nullptr, &error)) {
                        ADD_FAILURE() << error->message;
                        g_error_free(error);
                    }
                    g_object_unref(message);
                });
            },
            Qt::QueuedConnection);
        return nullptr;
    }

    GDBusConnection *m_bus;
    guint m_filter = 0;
    std::function<void(const QString &, Release)> m_meanwhile;
    std::atomic<bool> m_held{false};
};

// Removes a keyring item over the bus, as another program does.
QDBusMessage deleteItem(const QString &item)
{
    return QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, item, u"org.freedesktop.Secret.Item"_s, u"Delete"_s));
}

// A save of another program (or another part of this one) replaces the item while a read
// is between finding it and reading its value: the item it found is gone. That was told
// as a locked keyring; the read now finds what replaced it, and an item that is simply
// gone is not found.
TEST_P(SecretServiceKeychain, AnItemThatGoesWhileItIsReadIsNotALockedKeyring)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    LibsecretSecretStore store(GetParam());
    const QString service = runService() + u".race"_s + QString::number(int(GetParam()));
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    KeychainService other(store, service, clock);
    {
        SCOPED_TRACE("replaced");
        ASSERT_TRUE(await(keychain.save(u"sk-first"_s, u"provider-api-key"_s)));
        // The other program takes the item away and saves a new one in its place.
        HeldValueReading holding([&](const QString &item, HeldValueReading::Release release) {
            EXPECT_EQ(deleteItem(item).type(), QDBusMessage::ReplyMessage);
            other.save(u"sk-second"_s, u"provider-api-key"_s).then([release](const std::expected<void, KeychainError> &saved) {
                EXPECT_TRUE(saved);
                release();
            });
        });
        ASSERT_TRUE(holding.ready());
        const auto read = await(keychain.read(u"provider-api-key"_s));
        ASSERT_TRUE(read) << read.error().message().toStdString();
        EXPECT_EQ(*read, u"sk-second"_s);
        EXPECT_TRUE(holding.held()) << "the read was held between its search and its values";
    }
    {
        SCOPED_TRACE("removed");
        ASSERT_TRUE(await(keychain.save(u"sk-gone"_s, u"voice-api-key"_s)));
        HeldValueReading holding([&](const QString &item, HeldValueReading::Release release) {
            const QDBusMessage removed = deleteItem(item);
            EXPECT_EQ(removed.type(), QDBusMessage::ReplyMessage) << removed.errorMessage().toStdString();
            release();
        });
        ASSERT_TRUE(holding.ready());
        const auto read = await(keychain.read(u"voice-api-key"_s));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), KeychainError::missingItem());
        EXPECT_EQ(read.error().message(), u"No API key is saved yet."_s);
        EXPECT_TRUE(holding.held());
    }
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
        ManualClock clock;
        KeychainService keychain(store, runService(), clock);
        const auto saved = await(keychain.save(u"secret"_s, u"provider-api-key"_s));
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), KeychainError::unexpectedStatus(SecretStore::serviceUnavailable));
        EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).error(),
                  KeychainError::unexpectedStatus(SecretStore::serviceUnavailable));
    }
}

// libsecret keeps its bus connection for the process, so checks against another bus run
// in a fresh process: this binary, with only the child test of that name.
// `onDisplay` keeps the X server, for a child that watches the keyring's prompts.
void expectChildPasses(const QString &childTest, const QString &busAddress, bool onDisplay = false)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRO_KEYCHAIN_CHILD"_s, u"1"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
    if (!onDisplay)
        env.remove(u"DISPLAY"_s); // no bus may be autolaunched through the X server
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=SecretServiceChild."_s + childTest});
    const bool finished = child.waitForFinished(60000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    ASSERT_TRUE(finished) << output.constData();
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
        ManualClock clock;
        KeychainService keychain(store, runService(), clock);
        std::optional<std::expected<QString, KeychainError>> answered;
        keychain.read(u"provider-api-key"_s).then([&answered](const std::expected<QString, KeychainError> &r) {
            answered = r;
        });
        // The store is waiting for the service, and the thread serves events meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.calls > before; }, 10000)) << int(calls);
        bool timerRan = false;
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }));
        EXPECT_FALSE(answered);
        // At the limit of a read it is reported as not answering, not as missing.
        clock.advance(KeychainService::answerTime);
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->error(), KeychainError::unexpectedStatus(SecretStore::notAnswering));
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

void lockLoginCollection();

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
        ManualClock clock;
        KeychainService keychain(store, runService(), clock);
        ASSERT_TRUE(await(keychain.save(u"sk-kept"_s, u"provider-api-key"_s)));
    }
    lockLoginCollection();

    for (const auto calls : {LibsecretSecretStore::Calls::automatic, LibsecretSecretStore::Calls::onWorker}) {
        LibsecretSecretStore store(calls);
        ManualClock clock;
        KeychainService keychain(store, runService(), clock);
        const auto read = await(keychain.read(u"provider-api-key"_s));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), KeychainError::unexpectedStatus(SecretStore::locked)) << int(calls);
        EXPECT_EQ(read.error().message(), u"The keyring is locked. Unlock it, then try again."_s);
        EXPECT_EQ(await(keychain.read(u"voice-api-key"_s)).error(), KeychainError::missingItem())
            << "an item that is not there is still missing";
    }
}

// The desktop's keyring in a session of the test's own: it makes and unlocks a login
// collection with `password`, and ends with the bus.
void startKeyring(const QTemporaryDir &dir, const test::PrivateBus &bus, const QByteArray &password)
{
    QProcess keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    env.insert(u"HOME"_s, dir.path());
    // Its keyring files of its own, not those of the session's keyring.
    env.insert(u"XDG_DATA_HOME"_s, dir.filePath(u"data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    env.insert(u"XDG_CACHE_HOME"_s, dir.filePath(u"cache"_s));
    QDir(dir.path()).mkpath(u"run"_s);
    QFile::setPermissions(dir.filePath(u"run"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"run"_s));
    keyring.setProcessEnvironment(env);
    keyring.start(u"gnome-keyring-daemon"_s, {u"--unlock"_s, u"--components=secrets"_s});
    ASSERT_TRUE(keyring.waitForStarted()) << "needs gnome-keyring";
    keyring.write(password);
    keyring.closeWriteChannel();
    ASSERT_TRUE(keyring.waitForFinished(10000));
}

void lockLoginCollection()
{
    const QDBusMessage lock = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                       u"org.freedesktop.Secret.Service"_s, u"Lock"_s)
        << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(u"/org/freedesktop/secrets/collection/login"_s)}));
    ASSERT_EQ(lock.type(), QDBusMessage::ReplyMessage) << lock.errorMessage().toStdString();
}

// The desktop's keyring of a session of the test's own, unlocked, then locked again.
TEST(SecretService, ALockedCollectionIsReportedAsLocked)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::PrivateBus bus(dir.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "needs dbus-daemon";
    startKeyring(dir, bus, "\n");
    expectChildPasses(u"WithALockedCollection"_s, bus.address());
}

// The keyring's unlock prompts on the X server, as a person sees them: top-level windows
// of that title, each answered once it is on screen by typing into it.
class UnlockPrompts {
public:
    UnlockPrompts()
        : m_display(XOpenDisplay(nullptr))
    {
        // A prompt may go between finding it and typing into it.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~UnlockPrompts()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ready() const { return m_display != nullptr; }
    // Answers each prompt on screen that has not been answered: types the text into it,
    // then presses `last` (Escape alone dismisses it).
    void answerNew(const QByteArray &text, KeySym last)
    {
        QList<Window> found;
        collect(DefaultRootWindow(m_display), found);
        for (const Window prompt : found) {
            XWindowAttributes attributes{};
            if (m_answered.contains(prompt) || !XGetWindowAttributes(m_display, prompt, &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            m_answered.insert(prompt);
            XSetInputFocus(m_display, prompt, RevertToParent, CurrentTime);
            XSync(m_display, False);
            for (const char c : text)
                press(XStringToKeysym(QByteArray(1, c).constData()));
            press(last);
        }
    }
    int shown() const { return int(m_answered.size()); }

private:
    void press(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(m_display, key);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        XSync(m_display, False);
    }
    void collect(Window window, QList<Window> &out)
    {
        char *name = nullptr;
        if (XFetchName(m_display, window, &name) && name) {
            if (QByteArray(name).startsWith("Unlock Login Keyring"))
                out.append(window);
            XFree(name);
        }
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i)
            collect(children[i], out);
        if (children)
            XFree(children);
    }

    Display *m_display;
    QSet<Window> m_answered;
};

// Runs only as the child of ALockedKeyringShowsOneUnlockPromptAtATime.
TEST(SecretServiceChild, OneUnlockPromptAtATime)
{
    if (qEnvironmentVariableIntValue("TAVRO_KEYCHAIN_CHILD") != 1)
        GTEST_SKIP() << "runs only as the child of ALockedKeyringShowsOneUnlockPromptAtATime";
    using Caller = KeychainService::Caller;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(u"org.freedesktop.secrets"_s); },
                                10000));
    UnlockPrompts prompts;
    ASSERT_TRUE(prompts.ready());
    LibsecretSecretStore store;
    ManualClock clock;
    KeychainService keychain(store, runService(), clock);
    ASSERT_TRUE(await(keychain.save(u"sk-chat"_s, u"provider-api-key"_s, u"https://api.example.com:443"_s)));
    ASSERT_TRUE(await(keychain.save(u"sk-voice"_s, u"voice-api-key"_s, u"https://api.example.com:443"_s)));
    lockLoginCollection();

    // Both keys asked for at once, as at start-up; the one prompt shown is dismissed.
    std::optional<std::expected<QString, KeychainError>> chat, voice;
    keychain.read(u"provider-api-key"_s).then([&](std::expected<QString, KeychainError> r) { chat = r; });
    keychain.read(u"voice-api-key"_s).then([&](std::expected<QString, KeychainError> r) { voice = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] {
        prompts.answerNew({}, XK_Escape);
        return chat && voice;
    }, 30000));
    const KeychainError locked = KeychainError::unexpectedStatus(SecretStore::locked);
    EXPECT_EQ(chat->error(), locked);
    EXPECT_EQ(voice->error(), locked);
    // A prompt that would follow shows within this time.
    EXPECT_FALSE(QTest::qWaitFor([&] {
        prompts.answerNew({}, XK_Escape);
        return prompts.shown() > 1;
    }, 1500)) << "no second prompt after the dismissed one";
    EXPECT_EQ(prompts.shown(), 1);
    EXPECT_EQ(await(keychain.read(u"voice-api-key"_s)).error(), locked) << "the program's own read asks no more";

    // The user's own request asks again, and unlocked there the key reads.
    std::optional<std::expected<QString, KeychainError>> asked;
    keychain.read(u"provider-api-key"_s, Caller::user).then([&](std::expected<QString, KeychainError> r) {
        asked = r;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] {
        prompts.answerNew("pw", XK_Return);
        return asked.has_value();
    }, 30000));
    EXPECT_EQ(asked->value(), u"sk-chat"_s);
    EXPECT_EQ(prompts.shown(), 2);
    EXPECT_EQ(await(keychain.read(u"voice-api-key"_s)).value(), u"sk-voice"_s);
}

// A locked keyring with its real unlock prompt on the display: the keys that start-up
// reads together bring up one prompt, not one after the other.
TEST(SecretService, ALockedKeyringShowsOneUnlockPromptAtATime)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    TAVRO_REQUIRE_X_SERVER();
    const QString prompter = u"/usr/libexec/gcr-prompter"_s;
    if (!QFile::exists(prompter))
        GTEST_SKIP() << "needs gcr-prompter";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::PrivateBus bus(dir.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "needs dbus-daemon";
    startKeyring(dir, bus, "pw");
    // The private bus starts nothing on demand, so the prompter is started here.
    QProcess prompts;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    prompts.setProcessEnvironment(env);
    prompts.start(prompter, {});
    ASSERT_TRUE(prompts.waitForStarted());
    expectChildPasses(u"OneUnlockPromptAtATime"_s, bus.address(), true);
    prompts.kill();
    prompts.waitForFinished();
}

} // namespace
