/*
 * Checks how remembered facts and queued prompts are kept as JSON lists, each under its own key of
 * a defaults object that here lives in memory. Some tests save a list and load it back; others put
 * raw bytes under the key to see what a load accepts. A list is read whole or not at all: one
 * unreadable entry gives an empty list, and a copy of the value is kept aside. A very long text
 * ends up capped in both stores.
 */
#include "core/TextUtils.h"
#include "models/StoredText.h"
#include "platform/DefaultsRecords.h"
#include "services/MemoryStore.h"
#include "services/PromptQueueStore.h"

#include "support/MemoryDefaults.h"
#include "support/StoredLists.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using Category = UserMemoryEntry::Category;
const QString memoryKey = MemoryStore::kDefaultsKey;
const QString queueKey = PromptQueueStore::kDefaultsKey;
const QDateTime when(QDate(2026, 5, 4), QTime(3, 2, 1, 875), Qt::UTC);

// Leaves the object open after the text, so categoryPart must be empty or start with its own
// comma, as in ,"category":null.
QByteArray memoryJson(const char *categoryPart)
{
    return QByteArray(R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","createdAt":12.5,"text":"Likes tea")") +
           categoryPart + "}]";
}

TEST(Memories, RoundTripKeepsOrderDatesAndIdentities)
{
    test::MemoryDefaults defaults;
    MemoryStore store(defaults, memoryKey);
    QList<UserMemoryEntry> list;
    for (Category c : allCases<Category>())
        list.append(UserMemoryEntry::make(u"Fact "_s + toText(c), c, when.addSecs(qint64(c))));
    list.append(list.first()); // duplicates are the caller's business
    store.save(list);
    EXPECT_EQ(store.load(), list);

    const QJsonObject first = json::parseArray(defaults.data(memoryKey).value).value()[1].toObject();
    EXPECT_EQ(first.value(u"category"_s).toString(), u"Writing style"_s);
    EXPECT_EQ(first.value(u"id"_s).toString(), json::uuidText(list[1].id));
    // Identities are written in capital letters: the text must equal its own upper-case form.
    EXPECT_EQ(first.value(u"id"_s).toString(), first.value(u"id"_s).toString().toUpper());
    EXPECT_DOUBLE_EQ(first.value(u"createdAt"_s).toDouble(), json::dateToSeconds(list[1].createdAt));

    store.save({});
    EXPECT_EQ(defaults.data(memoryKey).value, QByteArray("[]"));
    EXPECT_TRUE(store.load().isEmpty());
}

// The stored word has to match exactly: a missing, null or unknown category, another letter case
// or a leading space all end up as preferences, and the entry itself is kept.
TEST(Memories, CategoryFallsBackToPreferences)
{
    const char *fallbacks[] = {"", R"(,"category":null)", R"(,"category":"Hobbies")", R"(,"category":"work context")",
                               R"(,"category":" Work context")"};
    for (const char *part : fallbacks) {
        test::MemoryDefaults defaults;
        defaults.setData(memoryKey, memoryJson(part));
        const auto loaded = MemoryStore(defaults, memoryKey).load();
        ASSERT_EQ(loaded.size(), 1) << part;
        EXPECT_EQ(loaded[0].category, Category::preferences) << part;
        EXPECT_EQ(loaded[0].text, u"Likes tea"_s);
    }
    test::MemoryDefaults defaults;
    defaults.setData(memoryKey, memoryJson(R"(,"category":"Work context","extra":true)"));
    EXPECT_EQ(MemoryStore(defaults, memoryKey).load().value(0).category, Category::workContext);
}

TEST(Memories, OneUnreadableEntryEmptiesTheListAndTheValueIsKept)
{
    const QByteArray good = memoryJson("");
    QByteArray twoWithBadSecond = good;
    // Takes off the closing bracket to add a second entry that lacks createdAt; the intact first
    // entry must not be loaded on its own.
    twoWithBadSecond.chop(1);
    twoWithBadSecond += R"(,{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3302","text":"no date"}])";
    // A category of the wrong type, here a number, makes the list unreadable, while an unknown
    // word only falls back. The others are a bad second entry, an array without objects, an object
    // instead of an array, and no JSON at all.
    const QByteArray unreadable[] = {memoryJson(R"(,"category":3)"), twoWithBadSecond, "[1]", "{}", "not json"};
    for (const QByteArray &value : unreadable) {
        test::MemoryDefaults defaults;
        defaults.setData(memoryKey, value);
        MemoryStore store(defaults, memoryKey);
        EXPECT_TRUE(store.load().isEmpty()) << value.toStdString();
        EXPECT_EQ(test::newestKeptAside(defaults, memoryKey), DefaultsValue(value));
        // Loading copies the value aside and leaves the key as it was.
        EXPECT_EQ(defaults.data(memoryKey).value, value);
    }
    // A hand-written text is not data.
    test::MemoryDefaults defaults;
    defaults.setText(memoryKey, u"remember this"_s);
    EXPECT_TRUE(MemoryStore(defaults, memoryKey).load().isEmpty());
    // The copy keeps the kind of value too: a text stays a text and does not become bytes.
    EXPECT_EQ(test::newestKeptAside(defaults, memoryKey), DefaultsValue(u"remember this"_s));
}

TEST(PromptQueue, RoundTripWithAttachments)
{
    test::MemoryDefaults defaults;
    PromptQueueStore store(defaults, queueKey);
    const ChatAttachment attachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/notes.txt"_s), u"notes.txt"_s,
                                    ChatAttachment::Kind::document, 42, u"preview"_s};
    const QList<PromptQueueEntry> queue{PromptQueueEntry::make(u"first"_s, {attachment}, when),
                                        PromptQueueEntry::make(u"second"_s, {}, when.addSecs(1))};
    store.save(queue);
    EXPECT_EQ(store.load(), queue);
    const QJsonArray raw = json::parseArray(defaults.data(queueKey).value).value();
    EXPECT_EQ(raw[1].toObject().value(u"attachments"_s).toArray().size(), 0);
    EXPECT_TRUE(raw[1].toObject().contains(u"queuedAt"_s));
}

// An empty list of attachments is fine, but a missing one makes the queue unreadable, as does an
// attachment without its fields.
TEST(PromptQueue, AttachmentsAreRequired)
{
    const QByteArray withEmpty = R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","text":"x","attachments":[],"queuedAt":1}])";
    const QByteArray without = R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","text":"x","queuedAt":1}])";
    const QByteArray badAttachment =
        R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","text":"x","attachments":[{}],"queuedAt":1}])";
    test::MemoryDefaults defaults;
    PromptQueueStore store(defaults, queueKey);
    defaults.setData(queueKey, withEmpty);
    ASSERT_EQ(store.load().size(), 1);
    EXPECT_TRUE(store.load()[0].attachments.isEmpty());
    // Both values go through the same defaults object, so the second round also checks that the
    // newest copy is the one returned.
    for (const QByteArray &value : {without, badAttachment}) {
        defaults.setData(queueKey, value);
        EXPECT_TRUE(store.load().isEmpty());
        EXPECT_EQ(test::newestKeptAside(defaults, queueKey), DefaultsValue(value));
    }
}


// A queued paste or a remembered text of megabytes went whole into the settings file,
// which every later save rewrites.
TEST(PromptQueue, AVeryLongTextIsStoredCappedAndMarked)
{
    test::MemoryDefaults defaults;
    const QString text = u"long word "_s.repeated(10'000);
    PromptQueueStore queue(defaults, queueKey);
    MemoryStore memories(defaults, memoryKey);
    queue.save({PromptQueueEntry::make(text, {}, when)});
    memories.save({UserMemoryEntry::make(text, Category::preferences, when)});
    // The mark counts towards the limit, and the cut moves back to where a word starts.
    qsizetype kept = kStoredMessageLimit - text::storageCutMark(kStoredMessageLimit, kStoredMessageLimit).size();
    // Stops at a space or right after one. From the r of "word" it moves back over o to w, which
    // follows a space, so the word is dropped whole and the kept part ends in "long ".
    while (text[kept] != u' ' && text[kept - 1] != u' ')
        --kept;
    // The mark is made again for the final length, since it takes the number of characters kept.
    const QString stored = text.first(kept) + text::storageCutMark(kept, kStoredMessageLimit);
    ASSERT_EQ(queue.load().size(), 1);
    EXPECT_EQ(queue.load().first().text, stored);
    ASSERT_EQ(memories.load().size(), 1);
    EXPECT_EQ(memories.load().first().text, stored);
    EXPECT_LT(defaults.data(queueKey).value.size(), 2 * kStoredMessageLimit);
    // A text within the limit is kept whole.
    const QString fits = text.first(kStoredMessageLimit);
    // A text of exactly the limit gets no mark.
    queue.save({PromptQueueEntry::make(fits, {}, when)});
    EXPECT_EQ(queue.load().first().text, fits);
}

} // namespace
