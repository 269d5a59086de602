#include "platform/linux/LibsecretSecretStore.h"
#include "services/KeychainService.h"

#include "support/Desktop.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// A service name of this run only, so runs never see each other's items.
QString runService()
{
    static const QString name = u"org.tavro.TavroAgent.test-"_s + QUuid::createUuid().toString(QUuid::Id128);
    return name;
}

TEST(SecretServiceKeychain, SavesReplacesAndReadsThroughTheRealKeyring)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    LibsecretSecretStore store;
    KeychainService keychain(store, runService());

    EXPECT_EQ(keychain.read(u"provider-api-key"_s).error(), KeychainError::missingItem());
    ASSERT_TRUE(keychain.save(u"first"_s, u"provider-api-key"_s)) << keychain.save(u"first"_s, u"provider-api-key"_s).error().message().toStdString();
    ASSERT_TRUE(keychain.save(u"  second \u00fc "_s, u"provider-api-key"_s));
    EXPECT_EQ(keychain.read(u"provider-api-key"_s).value(), u"  second \u00fc "_s);

    // Saving again replaced the value: still one item.
    EXPECT_EQ(store.copyMatching(runService(), u"provider-api-key"_s).data, QByteArray("  second \xc3\xbc "));

    ASSERT_TRUE(keychain.save(QString(), u"voice-api-key"_s));
    const auto empty = keychain.read(u"voice-api-key"_s);
    ASSERT_TRUE(empty) << empty.error().message().toStdString();
    EXPECT_TRUE(empty->isEmpty());
}

TEST(SecretServiceKeychain, ItemsOfAnotherServiceStayApart)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    LibsecretSecretStore store;
    KeychainService ours(store, runService());
    KeychainService theirs(store, runService() + u".other"_s);
    ASSERT_TRUE(theirs.save(u"theirs"_s, u"social-A"_s));
    EXPECT_EQ(ours.read(u"social-A"_s).error(), KeychainError::missingItem());
    ASSERT_TRUE(ours.save(u"ours"_s, u"social-A"_s));
    EXPECT_EQ(theirs.read(u"social-A"_s).value(), u"theirs"_s);
    EXPECT_EQ(ours.read(u"social-A"_s).value(), u"ours"_s);
}

// Runs only inside the child process below, where the session bus cannot be reached.
TEST(SecretServiceKeychain, ChildWithoutSecretService)
{
    if (qEnvironmentVariableIntValue("TAVRO_KEYCHAIN_CHILD") != 1)
        GTEST_SKIP() << "runs only as the child of WithoutASecretServiceEveryCallFails";
    LibsecretSecretStore store;
    KeychainService keychain(store, runService());
    const auto saved = keychain.save(u"secret"_s, u"provider-api-key"_s);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), KeychainError::unexpectedStatus(SecretStore::serviceUnavailable));
    EXPECT_EQ(keychain.read(u"provider-api-key"_s).error(), KeychainError::unexpectedStatus(SecretStore::serviceUnavailable));
}

TEST(SecretServiceKeychain, WithoutASecretServiceEveryCallFails)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    // libsecret keeps its bus connection for the process, so the check runs in a fresh one.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRO_KEYCHAIN_CHILD"_s, u"1"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/tavro-no-bus"_s);
    env.remove(u"DISPLAY"_s); // no bus may be autolaunched through the X server
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=SecretServiceKeychain.ChildWithoutSecretService"_s});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace
