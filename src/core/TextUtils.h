#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

// Text rules used across the engine, kept in one place so every service counts,
// cuts and lower-cases the same way.
namespace tavro::text {

// Full Unicode lower-casing, independent of the locale (İ becomes i + U+0307).
QString lowered(QStringView text);

// Removes white space and line breaks (Unicode White_Space) at both ends.
QString trimmed(QStringView text);

// True for white space or a line break (Unicode White_Space).
bool isWhitespace(char32_t c);

// True for a character with the Unicode Numeric_Type property (digits of any script,
// fractions, numerals, CJK number ideographs).
bool isNumericCharacter(char32_t c);

// True for a Unicode punctuation character (general categories P*).
bool isPunctuation(char32_t c);

// The number of user-perceived characters (grapheme clusters).
qsizetype graphemeCount(QStringView text);

// The first `count` user-perceived characters.
QString graphemePrefix(QStringView text, qsizetype count);

// The text without its first `count` user-perceived characters.
QString graphemeDrop(QStringView text, qsizetype count);

// The user-perceived characters of a text, in order.
QStringList graphemes(QStringView text);

// Trims white space and line breaks at both ends, then removes trailing "/" one at a time.
// No value when what is left is not a usable absolute address.
std::optional<QUrl> normalizedBaseAddress(QStringView text);

// The code points of a text, in order (surrogate pairs joined).
std::u32string codePoints(QStringView text);

// The bytes read as UTF-8, byte for byte (a leading byte-order mark is kept as a
// character); no value when they are not valid UTF-8.
std::optional<QString> strictUtf8(QByteArrayView bytes);

} // namespace tavro::text
