/*
 * Checks that chat messages and their attachments survive being written to JSON and read back, and
 * that damaged records are refused. Records made in code go out through toJson and return through
 * fromJson, while hand-written JSON goes straight to fromJson to reach forms that toJson would not
 * produce. The round-trip checks lean on operator==, so a separate test covers what equality takes
 * into account.
 */
#include "models/ChatMessage.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Each call creates a new id, so two results differ even with the same preview. The space in the
// file name is there to exercise the encoding of the address.
ChatAttachment attachment(std::optional<QString> preview = std::nullopt)
{
    return ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/a b.pdf"_s), u"a b.pdf"_s,
                          ChatAttachment::Kind::document, 1234, std::move(preview)};
}

// The result is unwrapped at once, so the text must itself be a valid JSON object; the bad records
// below are wrong in their members, not in their syntax.
QJsonObject parse(const char *text) { return json::parseObject(text).value(); }

TEST(ChatRecords, MessagesRoundTripThroughJson)
{
    // The 125 milliseconds would be lost, and the round trip would fail, if the time were cut to
    // whole seconds.
    const QDateTime when = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0, 125), Qt::UTC);
    const ChatMessage plain = ChatMessage::make(ChatMessage::Role::assistant, u"Hello"_s, when);
    const QJsonObject o = plain.toJson();
    EXPECT_EQ(o.value(u"attachments"_s).toArray().size(), 0);
    EXPECT_EQ(o.value(u"role"_s).toString(), u"assistant"_s);
    EXPECT_EQ(o.value(u"id"_s).toString(), json::uuidText(plain.id));
    // Reading refuses a message without an attachments array, so this also shows that an empty
    // list is written out.
    EXPECT_EQ(ChatMessage::fromJson(o).value(), plain);

    // One attachment with a preview and one without, so both forms pass through the same array.
    const ChatMessage rich =
        ChatMessage::make(ChatMessage::Role::user, u"See"_s, when, {attachment(u"text"_s), attachment()});
    EXPECT_EQ(ChatMessage::fromJson(rich.toJson()).value(), rich);
}

TEST(ChatRecords, AttachmentPreviewIsLeftOutWhenAbsent)
{
    const ChatAttachment a = attachment();
    // The key is omitted, not written as null; the reader accepts both as absent.
    EXPECT_FALSE(a.toJson().contains(u"textPreview"_s));
    EXPECT_EQ(a.toJson().value(u"kind"_s).toString(), u"Document"_s);
    EXPECT_EQ(a.toJson().value(u"url"_s).toString(), u"file:///tmp/a%20b.pdf"_s);

    // A null preview, an unknown key and a byte count of zero are all tolerated.
    const auto withNull = ChatAttachment::fromJson(parse(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301",
        "url":"file:///tmp/x.png","name":"x.png","kind":"Photo","byteCount":0,"textPreview":null,"extra":1})"));
    // Stops the test here on failure, since the next lines dereference the optional.
    ASSERT_TRUE(withNull);
    EXPECT_EQ(withNull->textPreview, std::nullopt);
    EXPECT_EQ(withNull->kind, ChatAttachment::Kind::photo);
}

TEST(ChatRecords, UnreadableRecords)
{
    // Each record has a single defect, so a reader that stops checking one member lets exactly
    // that record through.
    const char *attachmentsUnreadable[] = {
        // lower-case kind
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","url":"file:///x","name":"x","kind":"photo","byteCount":0})",
        // no byteCount
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","url":"file:///x","name":"x","kind":"Photo"})",
        // fractional byteCount
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","url":"file:///x","name":"x","kind":"Photo","byteCount":1.5})",
        // not an address
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","url":"","name":"x","kind":"Photo","byteCount":1})",
        // Id key in the wrong case
        R"({"ID":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","url":"file:///x","name":"x","kind":"Photo","byteCount":1})",
    };
    for (const char *text : attachmentsUnreadable)
        EXPECT_FALSE(ChatAttachment::fromJson(parse(text))) << text;

    // In order: role in the wrong case, no attachments, createdAt as text, and an attachment
    // lacking its members. The last shows that one bad attachment refuses the whole message
    // instead of being dropped.
    const char *messagesUnreadable[] = {
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","role":"User","content":"x","createdAt":1,"attachments":[]})",
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","role":"user","content":"x","createdAt":1})",
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","role":"user","content":"x","createdAt":"1","attachments":[]})",
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","role":"user","content":"x","createdAt":1,"attachments":[{}]})",
    };
    for (const char *text : messagesUnreadable)
        EXPECT_FALSE(ChatMessage::fromJson(parse(text))) << text;
    // The same record without a defect is accepted, so the refusals above come from the defects
    // and not from the shared parts.
    EXPECT_TRUE(ChatMessage::fromJson(parse(
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","role":"user","content":"x","createdAt":1,"attachments":[]})")));
}

TEST(ChatRecords, EqualityIncludesIdentityAndPreview)
{
    const ChatAttachment a = attachment();
    ChatAttachment b = a;
    EXPECT_EQ(a, b);
    // Assigning a QString, even a null one, gives the optional a value, whereas in the original it
    // has none.
    b.textPreview = QString();
    EXPECT_NE(a, b); // an empty preview is not an absent one
    ChatAttachment sameFileLater = attachment();
    EXPECT_NE(a, sameFileLater);
}

} // namespace
