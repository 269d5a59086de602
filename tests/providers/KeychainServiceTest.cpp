#include "services/KeychainService.h"

#include "support/Coro.h"
#include "support/FakeSecretStore.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using test::await;
using test::FakeSecretStore;

namespace {

const QString service = u"org.tavro.TavroAgent"_s;

TEST(KeychainService, SavesOverAnExistingItemAndReadsItBackExactly)
{
    FakeSecretStore store;
    KeychainService keychain(store, service);
    ASSERT_TRUE(await(keychain.save(u"first"_s, u"provider-api-key"_s)));
    ASSERT_TRUE(await(keychain.save(u"  sk-\u00e9 key  "_s, u"provider-api-key"_s)));
    EXPECT_EQ(store.itemCount(), 1);
    EXPECT_EQ(store.item(service, u"provider-api-key"_s), QByteArray("  sk-\xc3\xa9 key  "));
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).value(), u"  sk-\u00e9 key  "_s);
    // The first save found no item and added one; the second replaced it.
    const QList<FakeSecretStore::Call> expected{{u"update"_s, service, u"provider-api-key"_s},
                                                {u"add"_s, service, u"provider-api-key"_s},
                                                {u"update"_s, service, u"provider-api-key"_s},
                                                {u"copy"_s, service, u"provider-api-key"_s}};
    EXPECT_EQ(store.calls(), expected);
}

TEST(KeychainService, AnEmptySecretIsZeroBytesAndReadsBackEmpty)
{
    FakeSecretStore store;
    KeychainService keychain(store, service);
    ASSERT_TRUE(await(keychain.save(QString(), u"voice-api-key"_s)));
    EXPECT_EQ(store.item(service, u"voice-api-key"_s), QByteArray());
    const auto read = await(keychain.read(u"voice-api-key"_s));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEmpty());
}

TEST(KeychainService, ItemsOfOtherServicesAreNeitherReadNorChanged)
{
    FakeSecretStore store;
    store.plant(u"org.example.Other"_s, u"provider-api-key"_s, "theirs");
    KeychainService keychain(store, service);
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).error(), KeychainError::missingItem());
    ASSERT_TRUE(await(keychain.save(u"ours"_s, u"provider-api-key"_s)));
    EXPECT_EQ(store.item(u"org.example.Other"_s, u"provider-api-key"_s), QByteArray("theirs"));
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).value(), u"ours"_s);
}

TEST(KeychainService, FailuresCarryTheirTexts)
{
    struct Case {
        FakeSecretStore::State state;
        KeychainError error;
        QString message;
    };
    const Case cases[] = {
        {FakeSecretStore::State::noService, KeychainError::unexpectedStatus(-25291), u"Keyring returned status -25291."_s},
        {FakeSecretStore::State::locked, KeychainError::unexpectedStatus(-25308), u"Keyring returned status -25308."_s},
    };
    for (const Case &c : cases) {
        FakeSecretStore store;
        store.plant(service, u"social-1"_s, "kept");
        KeychainService keychain(store, service);
        store.setState(c.state);
        EXPECT_EQ(await(keychain.save(u"new"_s, u"social-1"_s)).error(), c.error);
        EXPECT_EQ(await(keychain.read(u"social-1"_s)).error(), c.error);
        EXPECT_EQ(c.error.message(), c.message);
        // Nothing is tried after a failed update and nothing is changed.
        EXPECT_EQ(store.calls().size(), 2);
        EXPECT_EQ(store.item(service, u"social-1"_s), QByteArray("kept"));
    }
    EXPECT_EQ(KeychainError::missingItem().message(), u"No API key is saved yet."_s);
    EXPECT_EQ(KeychainError::invalidData().message(), u"The saved keyring item could not be read."_s);
    EXPECT_EQ(KeychainError::unexpectedStatus(34).message(), u"Keyring returned status 34."_s);
}

TEST(KeychainService, AFailedAddIsReportedWithItsStatus)
{
    FakeSecretStore store;
    KeychainService keychain(store, service);
    store.failNextAdd(-61);
    EXPECT_EQ(await(keychain.save(u"k"_s, u"provider-api-key"_s)).error(), KeychainError::unexpectedStatus(-61));
    EXPECT_EQ(store.itemCount(), 0);
    store.plant(service, u"provider-api-key"_s, "old");
    store.failNextUpdate(-128);
    EXPECT_EQ(await(keychain.save(u"k"_s, u"provider-api-key"_s)).error(), KeychainError::unexpectedStatus(-128));
    EXPECT_EQ(store.item(service, u"provider-api-key"_s), QByteArray("old"));
}

TEST(KeychainService, BytesThatAreNotUtf8AreInvalidData)
{
    FakeSecretStore store;
    KeychainService keychain(store, service);
    for (const QByteArray &bytes : {QByteArray("\xff\xfe"), QByteArray("ok\xc3"), QByteArray("\xed\xa0\x80")}) {
        store.plant(service, u"provider-api-key"_s, bytes);
        EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).error(), KeychainError::invalidData()) << bytes.toHex().constData();
    }
    // A byte-order mark is a character of the secret, not framing.
    store.plant(service, u"provider-api-key"_s, "\xef\xbb\xbfk");
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).value(), u"\ufeffk"_s);
}

// An unlock prompt holds the store's answer: the caller has its thread back meanwhile.
TEST(KeychainService, WhileTheStoreHoldsItsAnswerTheEventLoopKeepsRunning)
{
    FakeSecretStore store;
    store.plant(service, u"provider-api-key"_s, "sk-late");
    KeychainService keychain(store, service);
    store.holdAnswers();

    std::optional<std::expected<QString, KeychainError>> read;
    std::optional<std::expected<void, KeychainError>> saved;
    keychain.read(u"provider-api-key"_s).then([&](std::expected<QString, KeychainError> r) { read = r; });
    keychain.save(u"new"_s, u"voice-api-key"_s).then([&](std::expected<void, KeychainError> r) { saved = r; });
    EXPECT_EQ(store.waitingCalls(), 2);

    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }));
    EXPECT_FALSE(read);
    EXPECT_FALSE(saved);

    store.releaseAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return read && saved; }));
    EXPECT_EQ(read->value(), u"sk-late"_s);
    EXPECT_TRUE(saved->has_value());
    EXPECT_EQ(store.item(service, u"voice-api-key"_s), QByteArray("new"));
}

} // namespace
