#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <vector>

// Text rules used across the engine, kept in one place so every service counts,
// cuts and lower-cases the same way.
namespace tavro::text {

// Full Unicode lower-casing with the root locale: İ becomes i + U+0307, and a final
// capital sigma becomes ς.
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

// Where `needle` first occurs in `haystack` at or after `from`, or -1: what
// QStringView::indexOf gives (case-sensitive), several times faster on long texts.
qsizetype find(QStringView haystack, QStringView needle, qsizetype from = 0);

// The number of user-perceived characters (grapheme clusters).
qsizetype graphemeCount(QStringView text);

// The first `count` user-perceived characters.
QString graphemePrefix(QStringView text, qsizetype count);

// The text without its first `count` user-perceived characters.
QString graphemeDrop(QStringView text, qsizetype count);

// The user-perceived characters of a text, in order.
QStringList graphemes(QStringView text);

// Where each user-perceived character starts (in UTF-16 units), then the text's end:
// one more offset than there are characters.
QList<qsizetype> graphemeBoundaries(QStringView text);

// A set of positions 0..size of a text (such as where its characters start), one bit
// each, with counting, so a long text's boundaries can be kept.
class PositionSet {
public:
    PositionSet() = default;
    // Positions 0..size, none set yet.
    explicit PositionSet(qsizetype size);
    // Positions 0..size, all set.
    static PositionSet all(qsizetype size);

    void insert(qsizetype position);
    void erase(qsizetype position);
    bool contains(qsizetype position) const;
    // How many positions are set.
    qsizetype count() const { return m_count; }
    // How many set positions lie before `position`.
    qsizetype rank(qsizetype position) const;
    // The set position with `rank` set positions before it; -1 when there is none.
    qsizetype select(qsizetype rank) const;

private:
    std::vector<quint64> m_words;
    qsizetype m_size = -1;
    qsizetype m_count = 0;
};

// graphemeBoundaries() as a set.
PositionSet graphemeBoundarySet(QStringView text);

// A text lower-cased (as lowered()) and then composed (NFC), folded as a whole so that
// context rules such as the final sigma hold, with a map back to the source: a folded
// position leads to the source position it stands for, unless it lies inside a piece
// whose length folding changed (İ became two units, e + U+0301 became é).
class FoldedText {
public:
    FoldedText() = default;
    explicit FoldedText(QStringView source);

    const QString &text() const { return m_text; }
    std::optional<qsizetype> sourcePosition(qsizetype folded) const;

    // A stretch of one step's output that came from a stretch of another length.
    struct Change {
        qsizetype at = 0;
        qsizetype length = 0;
        qsizetype sourceAt = 0;
        qsizetype sourceLength = 0;
    };

private:
    QString m_text;
    std::vector<Change> m_lowering;  // lower-cased text from the source
    std::vector<Change> m_composing; // folded text from the lower-cased one
};

// FoldedText(text).text(): lower-cased, then composed.
QString folded(QStringView text);

// Trims white space and line breaks at both ends, then removes trailing "/" one at a time.
// No value when what is left is not a usable absolute address.
std::optional<QUrl> normalizedBaseAddress(QStringView text);

// The address with an already encoded path appended to its own, which keeps its
// encoding (an encoded "/" stays encoded).
QUrl appendingEncodedPath(const QUrl &base, QStringView encodedPath);

// The code points of a text, in order (surrogate pairs joined).
std::u32string codePoints(QStringView text);

// The bytes read as UTF-8, byte for byte (a leading byte-order mark is kept as a
// character); no value when they are not valid UTF-8.
std::optional<QString> strictUtf8(QByteArrayView bytes);

} // namespace tavro::text
