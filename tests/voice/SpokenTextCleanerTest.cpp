#include "services/SpokenTextCleaner.h"

#include "core/TextUtils.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

QString clean(const QString &text, qsizetype limit = 420) { return SpokenTextCleaner::clean(text, limit); }

TEST(SpokenTextCleaner, Rules)
{
    const struct {
        QString in, out;
    } cases[] = {
        {u""_s, u"I have the answer in the chat."_s},
        {u"```swift\nlet x = 1\n```"_s, u"I have the answer in the chat."_s},
        {u"Before\n  ```\ncode\n```\nAfter"_s, u"Before After"_s},
        {u"Open\n```\nnever closed\nstill code"_s, u"Open"_s},
        {u"~~~\nkept\n~~~"_s, u"~~~ kept ~~~"_s}, // only back-tick fences count
        {u"## Title\n- item one\n- item two"_s, u"Title item one item two"_s},
        {u"###NoSpace\n# # Twice"_s, u"NoSpace Twice"_s},
        {u"* star\n+ plus\n\u2022 bullet"_s, u"star plus bullet"_s},
        {u"1. First\n2. Second"_s, u"First Second"_s},
        {u"\u0663. Arabic-Indic three"_s, u"Arabic-Indic three"_s}, // any numeric character
        {u"3.5 stars"_s, u"3.5 stars"_s},                            // no white space after the "."
        {u"Version 2.0 is out"_s, u"Version 2.0 is out"_s},
        {u"10.\tTabbed"_s, u"Tabbed"_s},
        {u"Mr. Smith called"_s, u"Mr. Smith called"_s},
        {u"- 1. Step"_s, u"1. Step"_s}, // one prefix per line, then no number rule
        {u"-item"_s, u"-item"_s},
        {u"**Bold** and __under__"_s, u"Bold and under"_s},
        {u"Run `make` now"_s, u"Run make now"_s},
        {u"a | b"_s, u"a , b"_s},
        {u"See https://example.com/path?q=1, then stop"_s, u"See then stop"_s},
        {u"Read [the docs](https://docs.example.org/x) now"_s, u"Read [the docs]( now"_s},
        {u"Visit www.example.com."_s, u"Visit"_s},
        {u"Done \u2705"_s, u"Done"_s},
        {u"Great job \U0001F44D today"_s, u"Great job today"_s},
        {u"> quoted *single* _marks_ ~~strike~~"_s, u"> quoted *single* _marks_ ~~strike~~"_s},
        {u"Line one\r\nLine two\u2028three\u0085four"_s, u"Line one Line two three four"_s},
        {u"spaces\t\t and\u00a0\u00a0more"_s, u"spaces and more"_s},
        // Prefixes are whole characters: a "#" or "-" with a mark on it is text, and so is
        // the keycap "#️⃣".
        {u"#\u0301 accent"_s, u"#\u0301 accent"_s},
        {u"#\uFE0F\u20E3 tag"_s, u"#\uFE0F\u20E3 tag"_s},
        {u"## #\uFE0F\u20E3 tag"_s, u"#\uFE0F\u20E3 tag"_s},
        {u"-\u0301 item"_s, u"-\u0301 item"_s},
        // So is a fence: three back-ticks, the third without a mark on it.
        {u"```\u0301 marked\nkept"_s, u"\u0301 marked kept"_s},
        {u"Before\n````\ncode\n````\nAfter"_s, u"Before After"_s},
        {u"- \u0301item"_s, u"- \u0301item"_s},
        // U+FEFF is kept; U+180E has not been white space since Unicode 6.3.
        {u"\uFEFFone\uFEFF two"_s, u"\uFEFFone\uFEFF two"_s},
        {u"a\u180Eb \u180E c"_s, u"a\u180Eb \u180E c"_s},
        {u"See https://example.com/a\u180Eb now"_s, u"See now"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clean(c.in), c.out) << c.in.toStdString();
}

TEST(SpokenTextCleaner, Limit)
{
    const QString exact = QString(419, u'a') + u'.';
    EXPECT_EQ(clean(exact), exact);

    // The last sentence end within the limit is at character 380.
    const QString sentences = QString(379, u'b') + u'.' + QString(220, u'c');
    ASSERT_EQ(sentences.size(), 600);
    EXPECT_EQ(clean(sentences), sentences.first(380));

    const QString question = QString(100, u'q') + u'?' + QString(499, u'r');
    EXPECT_EQ(clean(question), question.first(101));

    const QString words = QString(u"word "_s).repeated(120).trimmed();
    const QString cut = clean(words);
    EXPECT_EQ(cut, words.first(420).trimmed() + u". More detail is in the chat."_s);
    EXPECT_LE(cut.size(), 449);

    EXPECT_EQ(clean(u"Something"_s, 0), u". More detail is in the chat."_s);
}

TEST(SpokenTextCleaner, LimitCountsUserPerceivedCharacters)
{
    // "e" with a combining acute accent is one character of two code units.
    const QString accented = QString(u"e\u0301"_s).repeated(10) + u'.';
    EXPECT_EQ(clean(accented, 11), accented);
    const QString cut = clean(accented, 5);
    EXPECT_EQ(text::graphemeCount(cut), 5 + qsizetype(QString(u". More detail is in the chat."_s).size()));
    EXPECT_TRUE(cut.startsWith(QString(u"e\u0301"_s).repeated(5)));

    // After Thai text a character beyond the basic plane is still one character, so the
    // cut never ends in half of it.
    const QString afterThai = u"\u0E01"_s + QString(u"\U0001F171"_s).repeated(500);
    EXPECT_EQ(clean(afterThai), u"\u0E01"_s + QString(u"\U0001F171"_s).repeated(419) + u". More detail is in the chat."_s);
}

// Only the start of a long reply decides what is spoken: whatever follows the first
// 420 spoken characters, also where it could join what comes before it, changes nothing.
TEST(SpokenTextCleaner, ALongReplyIsSpokenFromItsStart)
{
    const QString sentence = u"The tide came in over the sand. "_s;
    const QString words = QString(u"wave "_s).repeated(200);
    const struct {
        const char *name;
        QString start, spoken;
    } cases[] = {
        {"sentences", sentence.repeated(20), sentence.repeated(13).trimmed()},
        {"no sentence end", words, words.first(420).trimmed() + u". More detail is in the chat."_s},
        {"a cleaned line", u"## Heading\n- "_s + words, u"Heading "_s + words.first(412).trimmed() +
                                                             u". More detail is in the chat."_s},
        {"a code block first", u"Intro.\n```\n"_s + words + u"\n```\n"_s + sentence.repeated(20),
         u"Intro. "_s + sentence.repeated(12).trimmed()},
        {"addresses and emoji", (u"See https://example.com/x now \U0001F30A "_s).repeated(60),
         u"See now"_s + (u" See now"_s).repeated(51) + u" See. More detail is in the chat."_s},
    };
    // Tails that would change the text if they were read with it.
    const QString tails[] = {
        u""_s,
        QString(u"tail. "_s).repeated(100'000),
        u"*"_s + QString(u"x"_s).repeated(100'000),
        u"\u0301\u0301 https://example.com "_s + words,
        u"\n```\n"_s + words,
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &tail : tails)
            EXPECT_EQ(clean(c.start + tail), c.spoken) << tail.left(20).toStdString();
    }
}

} // namespace
