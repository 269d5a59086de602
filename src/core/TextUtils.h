#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

// Text rules used across the engine, kept in one place so every service counts,
// cuts and lower-cases the same way.
namespace tavro::text {

// Full Unicode lower-casing with the root locale: İ becomes i + U+0307, and a final
// capital sigma becomes ς.
QString lowered(QStringView text);

// Removes white space and line breaks (Unicode White_Space) at both ends. Every other
// character stays, a leading U+FEFF included.
QString trimmed(QStringView text);
// The same; a text with nothing to trim is returned as it is, without a copy.
QString trimmed(const QString &text);
// The same, trimmed in place: a long reply is not copied to lose a line break at its end.
QString trimmed(QString &&text);

// The text, trimmed, with a full stop after it unless it already ends in ".", "!", "?"
// or "\u2026".
QString asSentence(QStringView text);

// Removes white space, line breaks and punctuation at both ends.
QString trimmedOfPunctuation(QStringView text);

// Removes the code points at both ends for which `trims` holds; the rest is kept as it
// was, unit for unit.
template <typename Trims>
QString trimmedWhile(QStringView text, Trims trims);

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

// The text when it has at most `limit` user-perceived characters; otherwise at most its
// first `limit` - 1 followed by "\u2026", so at most `limit` in all. The cut never splits
// a "[redacted]" marker nor a run of letters, digits, "_", "-" and "." (a key or token that
// a later redaction must see whole or not at all): it goes back to where that starts. Only
// a run longer than the `limit` - 1 characters kept, which no cut could keep whole, is cut
// where the kept characters end, so a text is never emptied by its cut. Looks only at the
// start of a long text.
QString capped(QStringView text, qsizetype limit);

// The mark where a stored copy of a long text was cut, saying how many characters it kept
// of at most `limit` (see cappedForStorage).
QString storageCutMark(qsizetype kept, qsizetype limit);

// The text when it has at most `limit` user-perceived characters; otherwise what
// capped() keeps of it followed by storageCutMark(), `limit` characters at most in all,
// so a copy capped again stays as it is. For the copies of a message that are stored
// (the session archive, task history, the settings file), so a very long reply or paste
// is not rewritten whole on every save. Looks only at the start of a long text.
QString cappedForStorage(QStringView text, qsizetype limit);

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

// How many words (or phones) must be put in, left out or changed to make one run the other.
qsizetype editDistance(const QStringList &a, const QStringList &b);
// For each item of `a`, whether one of the fewest such edits pairs it with an equal item of `b`.
QList<bool> matchedInAlignment(const QStringList &a, const QStringList &b);

namespace detail {

// Where the text is left once the code points at both ends for which `trims` holds are
// gone: the first kept unit and the one after the last.
template <typename Trims>
std::pair<qsizetype, qsizetype> trimBounds(QStringView text, Trims trims)
{
    const auto pointAt = [&](qsizetype i, qsizetype &length) -> char32_t {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            length = 2;
            return QChar::surrogateToUcs4(text[i], text[i + 1]);
        }
        length = 1;
        return text[i].unicode();
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        qsizetype length = 0;
        if (!trims(pointAt(begin, length)))
            break;
        begin += length;
    }
    while (end > begin) {
        const qsizetype start = end - 1 > begin && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate()
                                    ? end - 2
                                    : end - 1;
        qsizetype length = 0;
        if (!trims(pointAt(start, length)))
            break;
        end = start;
    }
    return {begin, end};
}

} // namespace detail

template <typename Trims>
QString trimmedWhile(QStringView text, Trims trims)
{
    const auto [begin, end] = detail::trimBounds(text, trims);
    return text.sliced(begin, end - begin).toString();
}

} // namespace tavro::text
