/*
 * Checks how secrets go into a keyring and come back, using a fake store and a clock that the
 * tests move by hand. Each test builds the store and clock, puts a KeychainService over them, and
 * compares its results with the items or calls the store recorded. A save tries an update first
 * and adds an item only when none was found; a read copies the bytes and decodes them as UTF-8.
 * Some tests hold back the store's answers to check the queue of one call at a time, the time
 * limit and the count of unlock prompts.
 */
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
    // The service goes on using this store and clock after construction, so both are declared
    // before it and destroyed after it.
    FakeSecretStore store;
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    ASSERT_TRUE(await(keychain.save(u"first"_s, u"provider-api-key"_s)));
    // The spaces at both ends and the non-ASCII letter would expose trimming or a lossy encoding:
    // U+00E9 must reach the store as the two bytes C3 A9.
    ASSERT_TRUE(await(keychain.save(u"  sk-\u00e9 key  "_s, u"provider-api-key"_s)));
    EXPECT_EQ(store.itemCount(), 1);
    EXPECT_EQ(store.item(service, u"provider-api-key"_s), QByteArray("  sk-\xc3\xa9 key  "));
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).value(), u"  sk-\u00e9 key  "_s);
    // The first save found no item and added one; the second replaced it.
    const QList<FakeSecretStore::Call> expected{{u"update"_s, service, u"provider-api-key"_s},
                                                {u"add"_s, service, u"provider-api-key"_s},
                                                {u"update"_s, service, u"provider-api-key"_s},
                                                {u"copy"_s, service, u"provider-api-key"_s}};
    // Order matters here as well as content. Looking at the store through itemCount() and item()
    // adds no entry to this list, so the four entries come from two saves and one read.
    EXPECT_EQ(store.calls(), expected);
}

TEST(KeychainService, AnEmptySecretIsZeroBytesAndReadsBackEmpty)
{
    FakeSecretStore store;
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    // A null string is a valid secret: saving it creates an item and does not count as a failure
    // or a removal.
    ASSERT_TRUE(await(keychain.save(QString(), u"voice-api-key"_s)));
    EXPECT_EQ(store.item(service, u"voice-api-key"_s), QByteArray());
    const auto read = await(keychain.read(u"voice-api-key"_s));
    // Success here shows that the item exists, because reading an absent account gives missingItem
    // instead.
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEmpty());
}

TEST(KeychainService, ItemsOfOtherServicesAreNeitherReadNorChanged)
{
    FakeSecretStore store;
    // Same account name, different service: only the service name keeps the two items apart.
    store.plant(u"org.example.Other"_s, u"provider-api-key"_s, "theirs");
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).error(), KeychainError::missingItem());
    // The other service's item must not satisfy the update, or this save would overwrite "theirs"
    // instead of adding a second item.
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
    // Each state of the fake store is paired with the status it must produce and the full text
    // shown for that status.
    const Case cases[] = {
        {FakeSecretStore::State::noService, KeychainError::unexpectedStatus(-25291),
         u"No keyring is running: the session bus has no Secret Service. Install or start a keyring such as GNOME "
         "Keyring or KWallet, then try again."_s},
        {FakeSecretStore::State::locked, KeychainError::unexpectedStatus(-25308),
         u"The keyring is locked. Unlock it, then try again."_s},
    };
    // A new store for each case starts the call count at zero and restores the planted item.
    for (const Case &c : cases) {
        FakeSecretStore store;
        store.plant(service, u"social-1"_s, "kept");
        ManualClock clock;
        KeychainService keychain(store, service, clock);
        // The item is planted before the state changes, so an error below comes from the store's
        // state and not from a missing item.
        store.setState(c.state);
        EXPECT_EQ(await(keychain.save(u"new"_s, u"social-1"_s)).error(), c.error);
        EXPECT_EQ(await(keychain.read(u"social-1"_s)).error(), c.error);
        // Two calls in total: the update of the failed save and the copy of the failed read. An
        // add after the failed update would make it three.
        EXPECT_EQ(c.error.message(), c.message);
        // Nothing is tried after a failed update and nothing is changed.
        EXPECT_EQ(store.calls().size(), 2);
        EXPECT_EQ(store.item(service, u"social-1"_s), QByteArray("kept"));
    }
    EXPECT_EQ(KeychainError::missingItem().message(), u"No API key is saved yet."_s);
    EXPECT_EQ(KeychainError::invalidData().message(), u"The saved keyring item could not be read."_s);
    EXPECT_EQ(KeychainError::unexpectedStatus(SecretStore::accessDenied).message(),
              u"The keyring denied Tavro Agent access. Allow it in the keyring, then try again."_s);
    // A status without a text of its own falls back to a general sentence that carries the number.
    EXPECT_EQ(KeychainError::unexpectedStatus(34).message(), u"Keyring returned status 34."_s);
}

TEST(KeychainService, AFailedAddIsReportedWithItsStatus)
{
    FakeSecretStore store;
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    // The store is empty, so the update finds nothing and the save goes on to the add, which fails
    // with -61. That status must come back unchanged, not the earlier "not found".
    store.failNextAdd(-61);
    EXPECT_EQ(await(keychain.save(u"k"_s, u"provider-api-key"_s)).error(), KeychainError::unexpectedStatus(-61));
    EXPECT_EQ(store.itemCount(), 0);
    store.plant(service, u"provider-api-key"_s, "old");
    // Now the item exists, so the update itself fails. This is a real failure and not a missing
    // item, so the old value has to stay.
    store.failNextUpdate(-128);
    EXPECT_EQ(await(keychain.save(u"k"_s, u"provider-api-key"_s)).error(), KeychainError::unexpectedStatus(-128));
    EXPECT_EQ(store.item(service, u"provider-api-key"_s), QByteArray("old"));
}

TEST(KeychainService, BytesThatAreNotUtf8AreInvalidData)
{
    FakeSecretStore store;
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    // Three ways to break UTF-8: bytes that never occur in it, a lead byte cut off from its
    // continuation, and an encoded surrogate (ED A0 80 would be U+D800). A lenient decoder would
    // put replacement characters in the secret and hide the damage.
    for (const QByteArray &bytes : {QByteArray("\xff\xfe"), QByteArray("ok\xc3"), QByteArray("\xed\xa0\x80")}) {
        store.plant(service, u"provider-api-key"_s, bytes);
        EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).error(), KeychainError::invalidData()) << bytes.toHex().constData();
    }
    // A byte-order mark is a character of the secret, not framing.
    store.plant(service, u"provider-api-key"_s, "\xef\xbb\xbfk");
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s)).value(), u"\ufeffk"_s);
}

// An unlock prompt holds the store's answer: the caller has its thread back meanwhile, and
// the next call waits for its turn rather than asking the store at the same time.
TEST(KeychainService, WhileTheStoreHoldsItsAnswerTheEventLoopKeepsRunning)
{
    FakeSecretStore store;
    store.plant(service, u"provider-api-key"_s, "sk-late");
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    store.holdAnswers();

    // The outer optional stays empty until the callback runs, which separates "no answer yet" from
    // an answer that is an error.
    std::optional<std::expected<QString, KeychainError>> read;
    std::optional<std::expected<void, KeychainError>> saved;
    keychain.read(u"provider-api-key"_s).then([&](std::expected<QString, KeychainError> r) { read = r; });
    keychain.save(u"new"_s, u"voice-api-key"_s).then([&](std::expected<void, KeychainError> r) { saved = r; });
    // The read has reached the store and is held there; the save is still queued inside the
    // service, so the store has not seen it.
    EXPECT_EQ(store.waitingCalls(), 1);
    EXPECT_EQ(store.calls().size(), 1) << "one call at a time";

    bool timerRan = false;
    // A zero timer fires only from a running event loop, so it shows that neither pending call
    // blocks the thread.
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }));
    EXPECT_FALSE(read);
    EXPECT_FALSE(saved);

    // Releasing the held read ends its turn, and only then does the queued save reach the store.
    store.releaseAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return read && saved; }));
    EXPECT_EQ(read->value(), u"sk-late"_s);
    EXPECT_TRUE(saved->has_value());
    EXPECT_EQ(store.item(service, u"voice-api-key"_s), QByteArray("new"));
}

// Every read gives up after the limit on the clock, whatever the store does meanwhile;
// the next read is not held up by the one that was abandoned before its turn.
TEST(KeychainService, AReadThatGetsNoAnswerGivesUpAtTheLimit)
{
    using namespace std::chrono_literals;
    FakeSecretStore store;
    store.plant(service, u"provider-api-key"_s, "sk-kept", u"https://api.example.com:443"_s);
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    store.holdAnswers();
    std::optional<std::expected<QString, KeychainError>> first, second;
    keychain.read(u"provider-api-key"_s).then([&](std::expected<QString, KeychainError> r) { first = r; });
    // The second read starts 4 s after the first, so their limits fall 4 s apart.
    clock.advance(4s);
    keychain.read(u"voice-api-key"_s).then([&](std::expected<QString, KeychainError> r) { second = r; });
    // Brings the total to one millisecond short of the first read's limit; the next step lands
    // exactly on it.
    clock.advance(KeychainService::answerTime - 4s - 1ms);
    EXPECT_FALSE(first);
    clock.advance(1ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->error(), KeychainError::unexpectedStatus(SecretStore::notAnswering));
    EXPECT_EQ(first->error().message(),
              u"The keyring has not answered. If it asks to be unlocked, unlock it; if it stays silent, restart it or "
              "log out and back in, then try again."_s);
    // The second read's time runs from when it was requested, not from when its turn comes: it
    // gives up at 4 s plus the limit although the store never saw it.
    clock.advance(4s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->error(), KeychainError::unexpectedStatus(SecretStore::notAnswering));

    // Its late answer is dropped; the keyring then answers the next read.
    store.releaseAnswers();
    EXPECT_EQ(store.calls().size(), 1) << "the abandoned read was never asked";
    // Waits on a real answer again, which shows that the two abandoned reads left nothing blocking
    // the queue.
    const auto again = await(keychain.readWithOrigin(u"provider-api-key"_s));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (SavedSecret{u"sk-kept"_s, u"https://api.example.com:443"_s}));
}

// One unlock prompt, not one per call: calls that waited behind a dismissed prompt, and
// the program's own calls after it, do not ask again; the user's next request does.
TEST(KeychainService, ADismissedUnlockPromptIsNotFollowedByAnother)
{
    using Caller = KeychainService::Caller;
    FakeSecretStore store;
    store.plant(service, u"provider-api-key"_s, "sk-1");
    store.plant(service, u"voice-api-key"_s, "vk-1");
    store.setState(FakeSecretStore::State::locked);
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    store.holdAnswers();
    std::optional<std::expected<QString, KeychainError>> first, waiting, user;
    keychain.read(u"provider-api-key"_s).then([&](std::expected<QString, KeychainError> r) { first = r; });
    // Even a user's request shares the outcome of the prompt it queued behind, because it was made
    // before that prompt was dismissed.
    keychain.read(u"voice-api-key"_s, Caller::user).then([&](std::expected<QString, KeychainError> r) { waiting = r; });
    store.releaseAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && waiting; }));
    const KeychainError locked = KeychainError::unexpectedStatus(SecretStore::locked);
    EXPECT_EQ(first->error(), locked);
    EXPECT_EQ(waiting->error(), locked) << "it waited behind the prompt that was dismissed";
    EXPECT_EQ(store.prompts(), 1);

    // A read that names no caller counts as the program's own, so it gets the locked error without
    // a prompt.
    EXPECT_EQ(await(keychain.read(u"voice-api-key"_s)).error(), locked);
    EXPECT_EQ(await(keychain.save(u"x"_s, u"social-1"_s, {}, Caller::background)).error(), locked);
    EXPECT_EQ(store.prompts(), 1) << "the program's own calls do not ask again";

    // From here a prompt succeeds, so the user's request unlocks the keyring and gets its value.
    store.unlockAtPrompt(true);
    EXPECT_EQ(await(keychain.read(u"provider-api-key"_s, Caller::user)).value(), u"sk-1"_s);
    EXPECT_EQ(store.prompts(), 2) << "the user's request asks again";
    // The keyring is now open, so a background read succeeds too and the prompt count stays at
    // two.
    EXPECT_EQ(await(keychain.read(u"voice-api-key"_s)).value(), u"vk-1"_s);
    EXPECT_EQ(store.prompts(), 2);
}

// The origin goes with the secret: saving again replaces both.
TEST(KeychainService, TheOriginIsSavedWithTheSecret)
{
    FakeSecretStore store;
    ManualClock clock;
    KeychainService keychain(store, service, clock);
    ASSERT_TRUE(await(keychain.save(u"k1"_s, u"provider-api-key"_s, u"http://127.0.0.1:8080"_s)));
    ASSERT_TRUE(await(keychain.save(u"k2"_s, u"provider-api-key"_s, u"https://api.example.com:443"_s)));
    // The extra parentheses around SavedSecret stop the macro from taking the comma inside the
    // braces as a separator between its arguments.
    EXPECT_EQ(await(keychain.readWithOrigin(u"provider-api-key"_s)).value(),
              (SavedSecret{u"k2"_s, u"https://api.example.com:443"_s}));
    EXPECT_EQ(store.itemCount(), 1);
}

} // namespace
