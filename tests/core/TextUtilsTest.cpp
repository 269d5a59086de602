#include "core/TextUtils.h"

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
    };
    for (const Case &c : cases)
        EXPECT_EQ(text::trimmed(c.in), c.out) << c.in.toStdString();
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
}

} // namespace
