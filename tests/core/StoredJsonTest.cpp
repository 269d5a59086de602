/*
 * Checks how dates, identifiers, addresses and text are written as JSON values and read back.
 * Reads go through an ObjectReader built on one object: a read that fails still returns, and the
 * failure shows afterwards in ok() and error(). The first failure sticks, so a reader can serve
 * many good reads with one check at the end, but each expected failure needs a new reader. The
 * remaining tests feed whole documents as bytes to the parsers and look at whether a value comes
 * back.
 */
#include "core/StoredJson.h"
#include "models/AgentTask.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(StoredJson, DatesAreSecondsSince2001)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // The reference date itself is zero; dates before it are negative, and milliseconds become the
    // fraction, so 1500 ms gives 1.5.
    EXPECT_EQ(json::dateToSeconds(reference), 0.0);
    EXPECT_DOUBLE_EQ(json::dateToSeconds(reference.addMSecs(1500)), 1.5);
    EXPECT_DOUBLE_EQ(json::dateToSeconds(reference.addSecs(-60)), -60.0);
    // The 250 ms make the round trip fail if the fraction were dropped on either side.
    const QDateTime later(QDate(2026, 12, 15), QTime(10, 30, 15, 250), Qt::UTC);
    EXPECT_EQ(json::dateFromSeconds(json::dateToSeconds(later)), later);
}

TEST(StoredJson, IdentifiersAreUpperCaseAndParsedStrictly)
{
    const QUuid id = QUuid::fromString(u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s);
    EXPECT_EQ(json::uuidText(id), u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s);
    EXPECT_EQ(json::parseUuid(u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"), id);
    EXPECT_EQ(json::parseUuid(u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"), id);
    // Braces, missing hyphens, a digit too few, a leading blank, a letter outside hexadecimal and
    // an empty text are each refused. QUuid::fromString accepts braces by itself, so handing it
    // the text unchecked would not be strict enough.
    for (const char16_t *bad : {u"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", u"3F2504E04F8911D39A0C0305E82C3301",
                                u"3F2504E0-4F89-11D3-9A0C-0305E82C330", u" 3F2504E0-4F89-11D3-9A0C-0305E82C3301",
                                u"3F2504E0-4F89-11D3-9A0C-0305E82C330G", u""})
        EXPECT_FALSE(json::parseUuid(QString::fromUtf16(bad))) << QString::fromUtf16(bad).toStdString();
}

TEST(StoredJson, StrictReaderRejectsWrongKinds)
{
    // "big" is 2^53 + 1, which a double cannot hold: an integer read by way of one would give
    // 9007199254740992. "lone" carries half of a surrogate pair, as an escape that the JSON parser
    // decodes.
    const QJsonObject o = json::parseObject(R"({"int": 3, "big": 9007199254740993, "half": 2.5, "flag": true,
        "text": "hi", "none": null, "list": [1], "date": 12.5, "lone": "https://example.com/a\ud800b"})"_ba)
                              .value();
    {
        json::ObjectReader r(o);
        EXPECT_EQ(r.integer(u"int"_s), 3);
        EXPECT_EQ(r.integer(u"big"_s), 9007199254740993LL);
        EXPECT_EQ(r.number(u"half"_s), 2.5);
        EXPECT_TRUE(r.boolean(u"flag"_s));
        EXPECT_EQ(r.string(u"text"_s), u"hi"_s);
        // For an optional text, null and an absent key both mean "no value" and leave the reader
        // ok. The required reads further down fail on the same two.
        EXPECT_EQ(r.optionalString(u"none"_s), std::nullopt);
        EXPECT_EQ(r.optionalString(u"absent"_s), std::nullopt);
        EXPECT_DOUBLE_EQ(json::dateToSeconds(r.date(u"date"_s)), 12.5);
        EXPECT_TRUE(r.ok());
    }
    struct Case {
        const char *what;
        std::function<void(json::ObjectReader &)> read;
    };
    // All of these read the object above, so each key exists with a value of another kind, except
    // "absent".
    const Case failing[] = {
        {"2.5 is not an integer", [](json::ObjectReader &r) { r.integer(u"half"_s); }},
        {"a Boolean is not a number", [](json::ObjectReader &r) { r.number(u"flag"_s); }},
        {"a Boolean is not an integer", [](json::ObjectReader &r) { r.integer(u"flag"_s); }},
        {"a number is not a text", [](json::ObjectReader &r) { r.string(u"int"_s); }},
        {"a text is not a Boolean", [](json::ObjectReader &r) { r.boolean(u"text"_s); }},
        {"null is missing", [](json::ObjectReader &r) { r.string(u"none"_s); }},
        {"absent is missing", [](json::ObjectReader &r) { r.integer(u"absent"_s); }},
        {"a list is not an object", [](json::ObjectReader &r) { r.objectValue(u"list"_s); }},
        {"an unknown enumeration text", [](json::ObjectReader &r) { r.enumeration<AgentTask::RiskLevel>(u"text"_s); }},
        {"a text is not an identifier", [](json::ObjectReader &r) { r.uuid(u"text"_s); }},
        {"a relative address", [](json::ObjectReader &r) { r.url(u"text"_s); }},
        // It would come back changed, with an encoded replacement character.
        {"an address with a lone surrogate", [](json::ObjectReader &r) { r.url(u"lone"_s); }},
    };
    for (const Case &c : failing) {
        // A new reader for each case, since a failure kept from the case before would make ok()
        // false whatever this read did.
        json::ObjectReader r(o);
        c.read(r);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_FALSE(r.error().message().isEmpty()) << c.what;
    }
}

// An address is stored only in a form that reads back as the same address, and a stored
// form is read only when it is the one the writer gives.
TEST(StoredJson, AddressesReadBackTheSameOrAreRefused)
{
    const struct {
        QString address;
        bool storable;
    } addresses[] = {
        {u"file:///home/u/a.pdf"_s, true},
        {u"file:///home/u/a%20b%23c.pdf"_s, true},
        {u"file:///home/u/%E2%82%AC.txt"_s, true},
        {u"https://example.com/search?q=a%20b#part"_s, true},
        {u"file:///home/u/a.pdf#%23x"_s, true},
        // A "#" inside the fragment is written as %23, which reads back as another fragment.
        {u"file:///home/u/a.pdf##x"_s, false},
    };
    for (const auto &a : addresses) {
        SCOPED_TRACE(a.address.toStdString());
        const QUrl url(a.address);
        ASSERT_TRUE(url.isValid());
        const auto stored = json::storedUrl(url);
        EXPECT_EQ(stored.has_value(), a.storable);
        if (!stored)
            continue;
        // The stored text goes back through the reader, which must accept what storedUrl wrote and
        // give an equal address.
        json::ObjectReader r(QJsonObject{{u"url"_s, *stored}});
        EXPECT_EQ(r.url(u"url"_s), url);
        EXPECT_TRUE(r.ok());
    }
    // An address without a scheme and an empty one have no stored form.
    EXPECT_FALSE(json::storedUrl(QUrl(u"relative/path"_s)));
    EXPECT_FALSE(json::storedUrl(QUrl()));

    // Stored forms that are not what the writer gives are refused when read.
    for (const QString &text : {u"file:///home/u/a.pdf##x"_s, u"HTTPS://Example.com/"_s, u"file:///home/u/%7e.txt"_s}) {
        // These texts are refused for their spelling: QUrl lower-cases the scheme and host and
        // turns %7e into "~", so writing the address again would give another text.
        json::ObjectReader r(QJsonObject{{u"url"_s, text}});
        r.url(u"url"_s);
        EXPECT_FALSE(r.ok()) << text.toStdString();
    }
}

TEST(StoredJson, FirstFailureIsKept)
{
    json::ObjectReader r(QJsonObject{{u"a"_s, 1}});
    // "a" holds the number 1, so this fails first. The missing key then fails too, but must not
    // replace the message, which names the key in quotes.
    r.string(u"a"_s);
    const QString first = r.error().message();
    r.string(u"missing"_s);
    EXPECT_EQ(r.error().message(), first);
    EXPECT_TRUE(first.contains(u"\"a\""_s));
}

TEST(StoredJson, AByteOrderMarkInATextComesBack)
{
    const QString mark(QChar(0xFEFF));
    // The mark stands at the start of a key, at the start of a value and inside a value; dropping
    // it at any of these places would change the object.
    const QJsonObject object{{mark + u"key"_s, mark + u"starts"_s}, {u"inside"_s, u"in"_s + mark + u"side"_s}};
    const auto read = json::parseArray(json::toBytes(QJsonArray{mark + u"first"_s, object, mark}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at(0).toString(), mark + u"first"_s);
    EXPECT_EQ(read->at(1).toObject(), object);
    EXPECT_EQ(read->at(2).toString(), mark);
    EXPECT_EQ(json::parseObject(json::toBytes(object)).value(), object);
    // One that starts the whole document marks it, as before.
    EXPECT_EQ(json::parseArray("\xEF\xBB\xBF[\"x\"]").value(), QJsonArray{u"x"_s});
}

TEST(StoredJson, ParsesOnlyTheExpectedDocument)
{
    // An empty list or object is a valid document; the wrong outer kind, a cut-off list and empty
    // input give no value.
    EXPECT_TRUE(json::parseArray("[]"));
    EXPECT_FALSE(json::parseArray("{}"));
    EXPECT_FALSE(json::parseArray("[1,"));
    EXPECT_FALSE(json::parseArray(""));
    EXPECT_TRUE(json::parseObject("{}"));
    EXPECT_FALSE(json::parseObject("[]"));
}

} // namespace
