#include "core/TextUtils.h"

#include "support/SeededRandom.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(TextUtils, LowerCasingIsFullAndLocaleFree)
{
    EXPECT_EQ(text::lowered(u"HELLO World"_s), u"hello world"_s);
    // Capital I with dot above lower-cases to i + combining dot: one more code unit.
    EXPECT_EQ(text::lowered(u"\u0130stanbul"_s), u"i\u0307stanbul"_s);
    EXPECT_EQ(text::lowered(u"\u212A"_s), u"k"_s); // Kelvin sign
    EXPECT_EQ(text::lowered(u"STRASSE"_s), u"strasse"_s);
    // A capital sigma at the end of a word lower-cases to the final form.
    const struct {
        QString in, out;
    } sigma[] = {
        {u"\u039F\u0394\u039F\u03A3"_s, u"\u03BF\u03B4\u03BF\u03C2"_s}, // ΟΔΟΣ
        {u"\u039F\u0394\u039F\u03A3 \u039F\u0394\u039F\u03A3."_s, u"\u03BF\u03B4\u03BF\u03C2 \u03BF\u03B4\u03BF\u03C2."_s},
        {u"\u03A3\u0391\u03A3A"_s, u"\u03C3\u03B1\u03C3a"_s}, // a letter follows: not final
        {u"\u03A3"_s, u"\u03C3"_s},                            // a sigma alone ends no word
    };
    for (const auto &c : sigma)
        EXPECT_EQ(text::lowered(c.in), c.out) << c.in.toStdString();
}

TEST(TextUtils, FoldingMapsBackToTheSource)
{
    // İ lower-cases to two units, e + U+0301 composes to one: inside those pieces a
    // folded position stands for no source position.
    const text::FoldedText turkish(u"\u0130STANBUL"_s);
    EXPECT_EQ(turkish.text(), u"i\u0307stanbul"_s);
    EXPECT_EQ(turkish.sourcePosition(0), 0);
    EXPECT_EQ(turkish.sourcePosition(1), std::nullopt);
    EXPECT_EQ(turkish.sourcePosition(2), 1);
    EXPECT_EQ(turkish.sourcePosition(9), 8);
    EXPECT_EQ(turkish.sourcePosition(10), std::nullopt);

    const text::FoldedText mixed(u"CAFE\u0301 \u212Aelvin \u039F\u0394\u039F\u03A3"_s);
    EXPECT_EQ(mixed.text(), u"caf\u00E9 kelvin \u03BF\u03B4\u03BF\u03C2"_s);
    EXPECT_EQ(mixed.sourcePosition(3), 3);
    EXPECT_EQ(mixed.sourcePosition(4), 5);
    EXPECT_EQ(mixed.sourcePosition(5), 6);
    EXPECT_EQ(mixed.sourcePosition(mixed.text().size()), 17);
    EXPECT_EQ(text::folded(u"A\u030A\u212B"_s), u"\u00E5\u00E5"_s);
}

TEST(TextUtils, FindGivesWhatIndexOfGives)
{
    // Few letters, so that partial and overlapping matches are common; lengths around the
    // eight places compared at once.
    const char16_t letters[] = {u'a', u'b', 0xD83D, 0xDC4D, u'\u00E9'};
    test::SeededRandom random(11);
    const auto next = [&random](quint32 bound) { return random.below(bound); };
    const auto randomText = [&](qsizetype length) {
        QString out;
        for (qsizetype i = 0; i < length; ++i)
            out += QChar(letters[next(5)]);
        return out;
    };
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        const QString haystack = randomText(next(40));
        const QString needle = randomText(next(6));
        for (qsizetype from = -1; from <= haystack.size() + 1; ++from) {
            const qsizetype expected = QStringView(haystack).indexOf(needle, from);
            ASSERT_EQ(text::find(haystack, needle, from), expected)
                << haystack.toStdString() << " / " << needle.toStdString() << " from " << from;
            found += expected >= 0 && needle.size() >= 2 ? 1 : 0;
        }
    }
    EXPECT_GT(found, 1000);
}

TEST(TextUtils, PositionSetsCountAndFind)
{
    text::PositionSet set(200);
    for (qsizetype p : {0, 3, 63, 64, 65, 130, 200})
        set.insert(p);
    set.insert(3);
    set.insert(201); // past the end: ignored
    EXPECT_EQ(set.count(), 7);
    EXPECT_TRUE(set.contains(64));
    EXPECT_FALSE(set.contains(66));
    EXPECT_EQ(set.rank(0), 0);
    EXPECT_EQ(set.rank(64), 3);
    EXPECT_EQ(set.rank(131), 6);
    EXPECT_EQ(set.rank(201), 7);
    EXPECT_EQ(set.select(0), 0);
    EXPECT_EQ(set.select(4), 65);
    EXPECT_EQ(set.select(6), 200);
    EXPECT_EQ(set.select(7), -1);

    text::PositionSet every = text::PositionSet::all(127);
    EXPECT_EQ(every.count(), 128);
    EXPECT_FALSE(every.contains(128));
    every.erase(64);
    every.erase(64);
    EXPECT_EQ(every.count(), 127);
    EXPECT_EQ(every.select(64), 65);
    EXPECT_EQ(every.rank(128), 127);
}

TEST(TextUtils, TrimsWhitespaceAndLineBreaksOnly)
{
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {u"  hi  "_s, u"hi"_s},
        {u"\n\t hi there \r\n"_s, u"hi there"_s},
        {u"\u00A0\u2003hi\u3000"_s, u"hi"_s}, // no-break, em and ideographic spaces
        {u"\u2028hi\u0085"_s, u"hi"_s},       // line and next-line separators are line breaks
        {u".hi."_s, u".hi."_s},              // punctuation stays
        {u"   "_s, u""_s},
        {u""_s, u""_s},
        {u"\uFEFFhi\U0001F600 "_s, u"\uFEFFhi\U0001F600"_s}, // a byte-order mark and a pair stay
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text::trimmed(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(text::trimmed(QStringView(c.in)), c.out) << c.in.toStdString();
        QString owned = c.in;
        owned.detach();
        EXPECT_EQ(text::trimmed(std::move(owned)), c.out) << c.in.toStdString();
    }
}

// A long reply that ends in a line break is trimmed where it lies, not copied.
TEST(TextUtils, TrimmingATextItOwnsKeepsItsBuffer)
{
    QString reply = u" \n"_s + QString(100'000, u'a') + u"\n\n"_s;
    reply.detach();
    const QChar *start = reply.constData();
    const QString trimmed = text::trimmed(std::move(reply));
    EXPECT_EQ(trimmed, QString(100'000, u'a'));
    EXPECT_EQ(trimmed.constData(), start + 2);

    // A shared text is left as it was.
    const QString shared = u"  shared "_s;
    QString copy = shared;
    EXPECT_EQ(text::trimmed(std::move(copy)), u"shared"_s);
    EXPECT_EQ(shared, u"  shared "_s);
}

// A long text keeps its first characters whole and ends in "…", the limit in all.
TEST(TextUtils, CappedKeepsWholeCharactersUpToTheLimit)
{
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    const QString accented = u"e\u0301"_s;
    const QString ellipsis = u"\u2026"_s;
    const struct {
        const char *name;
        QString in;
        qsizetype limit;
        QString out;
    } cases[] = {
        {"fits", u"abc"_s, 3, u"abc"_s},
        {"one over", u"a b c d"_s, 6, u"a b c"_s + ellipsis},
        {"more units than the limit, no more characters", family + family + accented, 3, family + family + accented},
        {"a cut before a character of many units", u"ab"_s + family + u"cd"_s, 4, u"ab"_s + family + ellipsis},
        {"never inside a character", u"ab "_s + accented + u" cd"_s, 5, u"ab "_s + accented + ellipsis},
        {"a character longer than the first look", u"a"_s + QString(300, QChar(0x0301)) + u"bc"_s, 2,
         u"a"_s + QString(300, QChar(0x0301)) + ellipsis},
        {"nothing left", u"ab"_s, 0, QString()},
        // What a redaction must find whole is never cut: a key, a token, its marker.
        {"a key across the cut goes whole", u"key sk-abcdef"_s, 10, u"key "_s + ellipsis},
        {"a key that ends at the cut stays", u"key sk-abc rest"_s, 11, u"key sk-abc"_s + ellipsis},
        {"a token of dotted parts goes whole", u"id aa.bb.cc end"_s, 10, u"id "_s + ellipsis},
        {"the other cases of k and s belong to a key", u"x ab\u212A\u017Fcd"_s, 7, u"x "_s + ellipsis},
        {"a word that would fit goes whole, however little is left", u"a bcdef gh"_s, 6, u"a "_s + ellipsis},
        {"a marker across the cut goes whole", u"a [redacted] b"_s, 8, u"a "_s + ellipsis},
        {"a marker cut after its bracket", u"a [redacted] b"_s, 4, u"a "_s + ellipsis},
        {"a marker that ends at the cut stays", u"a [redacted] b"_s, 13, u"a [redacted]"_s + ellipsis},
        // A run longer than all that is kept can go whole only by emptying the text.
        {"a word longer than what is kept is cut", u"abcdef"_s, 4, u"abc"_s + ellipsis},
        {"also after other words", u"a bcdefgh"_s, 6, u"a bcd"_s + ellipsis},
        {"also a dotted one", u"a bc.de.fg.hi"_s, 6, u"a bc."_s + ellipsis},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::capped(c.in, c.limit), c.out) << c.name;
    const QString longText = u"word "_s.repeated(2000) + family;
    EXPECT_EQ(text::capped(longText, 4000), longText.first(3999) + ellipsis);
}

// A stored copy of a long message keeps its start and says where it was cut and how
// much it kept.
TEST(TextUtils, CappedForStorageMarksTheCut)
{
    EXPECT_EQ(text::cappedForStorage(u"short"_s, 20), u"short"_s);
    EXPECT_EQ(text::storageCutMark(19'885, 20'000),
              u"\u2026\n\n[Cut here: Tavro Agent kept the first 19,885 characters of this message; it stores at most "
              "20,000 of one message.]"_s);
    const qsizetype room = 20'000 - text::storageCutMark(20'000, 20'000).size();
    // Blanks first, so that the cut falls where a word starts: the mark is part of the 20,000.
    const QString blanks(room % 5, u' ');
    const QString reply = blanks + u"word "_s.repeated(10'000);
    const QString stored = text::cappedForStorage(reply, 20'000);
    ASSERT_EQ(reply[room - 1], u' ');
    EXPECT_EQ(stored, reply.first(room) + text::storageCutMark(room, 20'000));
    // Three characters on, the cut falls inside a word, which then goes whole.
    EXPECT_EQ(text::cappedForStorage(u"abc"_s + reply, 20'000),
              u"abc"_s + reply.first(room - 5) + text::storageCutMark(room - 2, 20'000));
    EXPECT_EQ(text::cappedForStorage(stored, 20'000), stored) << "stored again, it stays";
    // Only the start of a very long text is looked at.
    const QString huge = blanks + u"word "_s.repeated(4'000'000);
    EXPECT_EQ(text::cappedForStorage(huge, 20'000), stored);
    // A reply of one long token keeps as much of it as there is room for.
    const QString token = QString(2'000'000, u'x');
    EXPECT_EQ(text::cappedForStorage(token, 20'000), token.first(room) + text::storageCutMark(room, 20'000));
    EXPECT_EQ(text::cappedForStorage(u"Answer: "_s + token, 20'000),
              u"Answer: "_s + token.first(room - 8) + text::storageCutMark(room, 20'000));
    // A stored copy holds at most the limit, also where fewer digits are kept.
    for (const qsizetype limit : {200, 1'000, 20'000}) {
        const QString cut = text::cappedForStorage(u"a "_s + QString(limit, u'y') + u" z"_s, limit);
        EXPECT_LE(cut.size(), limit) << limit;
        EXPECT_TRUE(cut.startsWith(u"a "_s)) << limit;
    }
}

TEST(TextUtils, TrimsPunctuationAndEndsSentencesOnce)
{
    EXPECT_EQ(text::trimmedOfPunctuation(u" \"stop!\" \n"_s), u"stop"_s);
    EXPECT_EQ(text::trimmedOfPunctuation(u"\uFEFFstop."_s), u"\uFEFFstop"_s);
    EXPECT_EQ(text::trimmedOfPunctuation(u"\U0001F600!"_s), u"\U0001F600"_s);
    for (const auto &[in, out] : {std::pair{u"HTTP 500"_s, u"HTTP 500."_s}, std::pair{u"timed out. "_s, u"timed out."_s},
                                  std::pair{u"Why?"_s, u"Why?"_s}, std::pair{u"Wait\u2026"_s, u"Wait\u2026"_s},
                                  std::pair{QString(), u"."_s}})
        EXPECT_EQ(text::asSentence(in), out) << in.toStdString();
}

TEST(TextUtils, CountsAndCutsUserPerceivedCharacters)
{
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s; // one cluster of 8 units
    const QString accented = u"e\u0301"_s;                                  // e + combining acute
    const QString flags = u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"_s;     // two flags
    EXPECT_EQ(text::graphemeCount(family), 1);
    EXPECT_EQ(text::graphemeCount(accented), 1);
    EXPECT_EQ(text::graphemeCount(flags), 2);
    EXPECT_EQ(text::graphemeCount(u"\r\n"_s), 1);
    EXPECT_EQ(text::graphemeCount(QString()), 0);

    const QString mixed = accented + family + u"ab"_s;
    EXPECT_EQ(text::graphemeCount(mixed), 4);
    EXPECT_EQ(text::graphemePrefix(mixed, 2), accented + family);
    EXPECT_EQ(text::graphemeDrop(mixed, 2), u"ab"_s);
    EXPECT_EQ(text::graphemeDrop(mixed, 9), QString());
    EXPECT_EQ(text::graphemePrefix(mixed, 0), QString());
    EXPECT_EQ(text::graphemePrefix(mixed, 10), mixed);
    EXPECT_EQ(text::graphemes(mixed), (QStringList{accented, family, u"a"_s, u"b"_s}));

    // After Thai, Khmer or Myanmar text, spaces, emoji and CR LF stay whole characters.
    const struct {
        QString text;
        QStringList characters;
    } scripts[] = {
        {u"\u0E01 \U0001F44D"_s, {u"\u0E01"_s, u" "_s, u"\U0001F44D"_s}},
        {u"\u1781\r\n\U0001F171"_s, {u"\u1781"_s, u"\r\n"_s, u"\U0001F171"_s}},
        {u"\u1019\U0001F44D\U0001F3FDa"_s, {u"\u1019"_s, u"\U0001F44D\U0001F3FD"_s, u"a"_s}},
        {u"\u0E01\u0E34 \U0001F1E9\U0001F1EA\r\n"_s, {u"\u0E01\u0E34"_s, u" "_s, u"\U0001F1E9\U0001F1EA"_s, u"\r\n"_s}},
        {u"a\r\nb\u0301\r"_s, {u"a"_s, u"\r\n"_s, u"b\u0301"_s, u"\r"_s}},
    };
    for (const auto &c : scripts) {
        EXPECT_EQ(text::graphemes(c.text), c.characters) << c.text.toStdString();
        // The set form holds the same boundaries.
        const text::PositionSet set = text::graphemeBoundarySet(c.text);
        QList<qsizetype> inSet;
        for (qsizetype p = 0; p <= c.text.size(); ++p)
            if (set.contains(p))
                inSet.append(p);
        EXPECT_EQ(inSet, text::graphemeBoundaries(c.text)) << c.text.toStdString();
        EXPECT_EQ(set.count(), c.characters.size() + 1);
    }
    EXPECT_EQ(text::graphemePrefix(u"\u0E01\U0001F171\U0001F171"_s, 2), u"\u0E01\U0001F171"_s);
}

TEST(TextUtils, NumericCharactersFollowTheUnicodeNumericProperty)
{
    const char32_t numeric[] = {U'0', U'9', U'\u0663' /* Arabic-Indic 3 */, U'\u00BD' /* ½ */,
                                U'\u2163' /* Roman IV */, U'\u4E00' /* CJK one */, U'\u2460' /* ① */};
    const char32_t other[] = {U'a', U'-', U'+', U'.', U' ', U'\u00B2' - 1};
    for (char32_t c : numeric)
        EXPECT_TRUE(text::isNumericCharacter(c)) << uint32_t(c);
    for (char32_t c : other)
        EXPECT_FALSE(text::isNumericCharacter(c)) << uint32_t(c);
}

TEST(TextUtils, NormalizesBaseAddresses)
{
    struct Case {
        QString in;
        std::optional<QString> out;
    };
    const Case cases[] = {
        {u"https://api.example.com/v1/"_s, u"https://api.example.com/v1"_s},
        {u"  https://api.example.com/v1///\n"_s, u"https://api.example.com/v1"_s},
        {u"http://localhost:11434/v1"_s, u"http://localhost:11434/v1"_s},
        {u""_s, std::nullopt},
        {u"   /// "_s, std::nullopt},
        {u"not an address"_s, std::nullopt},
        {u"https://"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto url = text::normalizedBaseAddress(c.in);
        ASSERT_EQ(url.has_value(), c.out.has_value()) << c.in.toStdString();
        if (url) {
            EXPECT_EQ(url->toString(), *c.out);
        }
    }
    // A path appended to a base keeps the base's encoding: an encoded "/" stays one.
    const auto base = text::normalizedBaseAddress(u"https://gw.example.com/v1%2Fbeta/"_s);
    ASSERT_TRUE(base);
    EXPECT_EQ(text::appendingEncodedPath(*base, u"/models").toEncoded(), "https://gw.example.com/v1%2Fbeta/models");
}

// Which phones of a command's words the general model's phones hold too: a shared end leaves
// the differing start unmatched.
TEST(TextUtils, AlignmentMatchesOnlyEqualItemsOnACheapestPath)
{
    const auto split = [](const QString &s) { return s.split(u' ', Qt::SkipEmptyParts); };
    const struct {
        QString a;
        QString b;
        QList<bool> matched;
    } cases[] = {
        // "read my screen" heard as "add to my screen".
        {u"R IY D M AY S K R IY N"_s, u"AE D T UW M AY S K R IY N"_s,
         {false, false, false, true, true, true, true, true, true, true}},
        {u"S EY V"_s, u"S EY"_s, {true, true, false}},
        {u"T UW"_s, u"T UW"_s, {true, true}},
        {u"T UW"_s, u""_s, {false, false}},
        {u""_s, u"T UW"_s, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::matchedInAlignment(split(c.a), split(c.b)), c.matched) << c.a.toStdString();
}

} // namespace
