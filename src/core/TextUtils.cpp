#include "core/TextUtils.h"

#include <QLocale>
#include <QStringDecoder>

#include <unicode/brkiter.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <vector>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavro::text {

namespace {

const char16_t *units(QStringView text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

// ICU's full lower-casing with the root locale; `edits` records what changed.
QString lowerCased(QStringView text, icu::Edits *edits)
{
    if (text.isEmpty())
        return {};
    QString out(text.size() + text.size() / 2 + 8, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        if (edits)
            edits->reset();
        const int32_t length = icu::CaseMap::toLower("", 0, units(text), int32_t(text.size()),
                                                     reinterpret_cast<char16_t *>(out.data()), int32_t(out.size()),
                                                     edits, status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length);
            continue;
        }
        if (U_FAILURE(status))
            break;
        out.resize(length);
        return out;
    }
    // Only an allocation failure gets here; Qt's own mapping differs only in the final sigma.
    if (edits)
        edits->reset();
    return text.toString().toLower();
}

} // namespace

QString lowered(QStringView text)
{
    return lowerCased(text, nullptr);
}

bool isWhitespace(char32_t c)
{
    return u_isUWhiteSpace(UChar32(c));
}

bool isNumericCharacter(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isPunctuation(char32_t c)
{
    return u_ispunct(UChar32(c));
}

std::u32string codePoints(QStringView text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (char32_t c : text.toUcs4())
        out.push_back(c);
    return out;
}

namespace {

char32_t codePointAt(QStringView text, qsizetype i, qsizetype *length)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    *length = 1;
    return text[i].unicode();
}

} // namespace

qsizetype find(QStringView haystack, QStringView needle, qsizetype from)
{
    const qsizetype m = needle.size();
    if (m < 2 || from < 0)
        return haystack.indexOf(needle, from);
    const qsizetype last = haystack.size() - m; // the last place it could start
    const char16_t *h = units(haystack);
    const char16_t *n = units(needle);
    const auto matchesAt = [&](qsizetype at) { return std::memcmp(h + at + 1, n + 1, size_t(m - 2) * 2) == 0; };
    qsizetype i = from;
#if defined(__SSE2__)
    // Eight places at once: a candidate has the needle's first unit at its start and its
    // last unit m - 1 further; only those are compared in full.
    const __m128i first = _mm_set1_epi16(short(n[0]));
    const __m128i lastUnit = _mm_set1_epi16(short(n[m - 1]));
    for (; i + 7 <= last; i += 8) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + m - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(starts, first), _mm_cmpeq_epi16(ends, lastUnit))));
        while (mask) {
            const int bit = std::countr_zero(mask);
            if (matchesAt(i + bit / 2))
                return i + bit / 2;
            mask &= ~(3u << bit); // both bytes of that unit
        }
    }
#endif
    for (; i <= last; ++i) {
        if (h[i] == n[0] && h[i + m - 1] == n[m - 1] && matchesAt(i))
            return i;
    }
    return -1;
}

QString trimmed(QStringView text)
{
    return trimmedWhile(text, isWhitespace);
}

QString trimmed(const QString &text)
{
    // Every white space character is a single unit.
    if (text.isEmpty() || (!isWhitespace(text.front().unicode()) && !isWhitespace(text.back().unicode())))
        return text;
    return trimmed(QStringView(text));
}

QString trimmed(QString &&text)
{
    const auto [begin, end] = detail::trimBounds(text, isWhitespace);
    // Both cuts keep the text's own buffer when nothing else shares it.
    text.truncate(end);
    text.remove(0, begin);
    return std::move(text);
}

QString asSentence(QStringView text)
{
    QString sentence = trimmed(text);
    if (sentence.isEmpty() || !QStringView(u".!?\u2026").contains(sentence.back()))
        sentence += u'.';
    return sentence;
}

QString trimmedOfPunctuation(QStringView text)
{
    return trimmedWhile(text, [](char32_t c) { return isWhitespace(c) || isPunctuation(c); });
}

namespace {

// One character break iterator per thread: making one is costly.
icu::BreakIterator *characterBreaks()
{
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return iterator.get();
}

// Below U+0300 nothing joins a neighbour into one character except CR LF, so a run of
// such units needs no break iterator.
bool isPlainUnit(QChar c)
{
    return c.unicode() < 0x0300;
}

// Hands over the boundaries after `from` up to and including `to`; `from` is one.
template <typename Emit>
void breaksBetween(QStringView text, qsizetype from, qsizetype to, Emit &onBoundary)
{
    icu::BreakIterator *iterator = characterBreaks();
    if (!iterator) {
        // No break data: code points stand in for characters.
        for (qsizetype i = from; i < to;) {
            i += text[i].isHighSurrogate() && i + 1 < to && text[i + 1].isLowSurrogate() ? 2 : 1;
            onBoundary(i);
        }
        return;
    }
    UText buffer = UTEXT_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    UText *ut = utext_openUChars(&buffer, units(text.sliced(from, to - from)), int64_t(to - from), &status);
    iterator->setText(ut, status);
    qsizetype last = from;
    if (U_SUCCESS(status)) {
        for (int32_t next = iterator->next(); next != icu::BreakIterator::DONE; next = iterator->next())
            onBoundary(last = from + next);
    }
    utext_close(ut);
    if (last != to)
        onBoundary(to);
}

// Calls `stretch(from, to)` for each stretch between two certain boundaries that holds
// more than one unit (one that might join a neighbour, or CR LF), in order; every
// position outside them is a boundary.
template <typename Stretch>
void forEachJoinableStretch(QStringView text, Stretch stretch)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype p = 1; p <= n; ++p) {
        const bool certain = p == n
                             || (isPlainUnit(text[p - 1]) && isPlainUnit(text[p])
                                 && !(text[p - 1] == u'\r' && text[p] == u'\n'));
        if (!certain)
            continue;
        if (p - start > 1)
            stretch(start, p);
        start = p;
    }
}

} // namespace

QList<qsizetype> graphemeBoundaries(QStringView text)
{
    QList<qsizetype> bounds;
    bounds.reserve(text.size() + 1);
    bounds.append(0);
    const auto append = [&bounds](qsizetype p) { bounds.append(p); };
    qsizetype next = 1;
    forEachJoinableStretch(text, [&](qsizetype from, qsizetype to) {
        for (; next <= from; ++next)
            bounds.append(next);
        breaksBetween(text, from, to, append);
        next = to + 1;
    });
    for (; next <= text.size(); ++next)
        bounds.append(next);
    return bounds;
}

PositionSet::PositionSet(qsizetype size)
    : m_words(size_t(size / 64 + 1), 0)
    , m_size(size)
{
}

PositionSet PositionSet::all(qsizetype size)
{
    PositionSet set(size);
    std::fill(set.m_words.begin(), set.m_words.end(), ~quint64(0));
    // No bits past the end.
    set.m_words.back() = (size + 1) % 64 ? (quint64(1) << ((size + 1) % 64)) - 1 : ~quint64(0);
    set.m_count = size + 1;
    return set;
}

void PositionSet::erase(qsizetype position)
{
    if (position < 0 || position > m_size)
        return;
    quint64 &word = m_words[size_t(position / 64)];
    const quint64 bit = quint64(1) << (position % 64);
    m_count -= (word & bit) ? 1 : 0;
    word &= ~bit;
}

void PositionSet::insert(qsizetype position)
{
    if (position < 0 || position > m_size)
        return;
    quint64 &word = m_words[size_t(position / 64)];
    const quint64 bit = quint64(1) << (position % 64);
    m_count += (word & bit) ? 0 : 1;
    word |= bit;
}

bool PositionSet::contains(qsizetype position) const
{
    if (position < 0 || position > m_size)
        return false;
    return (m_words[size_t(position / 64)] >> (position % 64)) & 1;
}

qsizetype PositionSet::rank(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_size + 1);
    qsizetype count = 0;
    const size_t whole = size_t(position / 64);
    for (size_t i = 0; i < whole; ++i)
        count += std::popcount(m_words[i]);
    if (position % 64)
        count += std::popcount(m_words[whole] & ((quint64(1) << (position % 64)) - 1));
    return count;
}

qsizetype PositionSet::select(qsizetype rank) const
{
    if (rank < 0 || rank >= m_count)
        return -1;
    for (size_t i = 0; i < m_words.size(); ++i) {
        quint64 word = m_words[i];
        const qsizetype here = std::popcount(word);
        if (rank >= here) {
            rank -= here;
            continue;
        }
        for (; rank > 0; --rank)
            word &= word - 1;
        return qsizetype(i) * 64 + std::countr_zero(word);
    }
    return -1;
}

PositionSet graphemeBoundarySet(QStringView text)
{
    // Every position, then the stretches as the break iterator sees them.
    PositionSet set = PositionSet::all(text.size());
    const auto insert = [&set](qsizetype p) { set.insert(p); };
    forEachJoinableStretch(text, [&](qsizetype from, qsizetype to) {
        for (qsizetype p = from + 1; p < to; ++p)
            set.erase(p);
        breaksBetween(text, from, to, insert);
    });
    return set;
}

namespace {

using Change = FoldedText::Change;

// Where a position of a step's output came from: shifted past the changes before it,
// none inside a change.
std::optional<qsizetype> throughChanges(const std::vector<Change> &changes, qsizetype position)
{
    const auto after = std::upper_bound(changes.cbegin(), changes.cend(), position,
                                        [](qsizetype p, const Change &c) { return p < c.at; });
    if (after == changes.cbegin())
        return position;
    const Change &c = *std::prev(after);
    if (position == c.at)
        return c.sourceAt;
    if (position < c.at + c.length)
        return std::nullopt;
    return c.sourceAt + c.sourceLength + (position - c.at - c.length);
}

// NFC piece by piece: a character with a normalization boundary before it never
// interacts with what precedes it, so each piece composes on its own and a piece that
// changes is one change of the map.
QString composed(const QString &text, std::vector<Change> *changes)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc)
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Plain units below U+0300 are composed already and start a piece of their own.
        qsizetype plainEnd = i;
        while (plainEnd < n && isPlainUnit(text[plainEnd]) && (plainEnd + 1 == n || isPlainUnit(text[plainEnd + 1])))
            ++plainEnd;
        if (plainEnd > i) {
            out.append(QStringView(text).sliced(i, plainEnd - i));
            i = plainEnd;
            continue;
        }
        qsizetype end = i;
        qsizetype length = 0;
        codePointAt(text, end, &length);
        end += length;
        while (end < n) {
            const char32_t c = codePointAt(text, end, &length);
            if (nfc->hasBoundaryBefore(UChar32(c)))
                break;
            end += length;
        }
        const icu::UnicodeString piece(false, units(QStringView(text).sliced(i, end - i)), int32_t(end - i));
        status = U_ZERO_ERROR;
        if (nfc->quickCheck(piece, status) == UNORM_YES && U_SUCCESS(status)) {
            out.append(QStringView(text).sliced(i, end - i));
        } else {
            status = U_ZERO_ERROR;
            const icu::UnicodeString normal = nfc->normalize(piece, status);
            const QStringView result = U_SUCCESS(status)
                                           ? QStringView(normal.getBuffer(), normal.length())
                                           : QStringView(text).sliced(i, end - i);
            if (changes && result != QStringView(text).sliced(i, end - i))
                changes->push_back({out.size(), result.size(), i, end - i});
            out.append(result);
        }
        i = end;
    }
    return out;
}

} // namespace

FoldedText::FoldedText(QStringView source)
{
    icu::Edits edits;
    const QString lower = lowerCased(source, &edits);
    UErrorCode status = U_ZERO_ERROR;
    for (auto it = edits.getFineChangesIterator(); it.next(status);) {
        if (it.oldLength() != it.newLength())
            m_lowering.push_back({it.destinationIndex(), it.newLength(), it.sourceIndex(), it.oldLength()});
    }
    m_text = composed(lower, &m_composing);
}

std::optional<qsizetype> FoldedText::sourcePosition(qsizetype folded) const
{
    if (folded < 0 || folded > m_text.size())
        return std::nullopt;
    const std::optional<qsizetype> lower = throughChanges(m_composing, folded);
    if (!lower)
        return std::nullopt;
    return throughChanges(m_lowering, *lower);
}

QString folded(QStringView text)
{
    return composed(lowerCased(text, nullptr), nullptr);
}

qsizetype graphemeCount(QStringView text)
{
    return graphemeBoundaries(text).size() - 1;
}

QString graphemePrefix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    const auto bounds = graphemeBoundaries(text);
    if (count >= bounds.size() - 1)
        return text.toString();
    return text.first(bounds[count]).toString();
}

namespace {

// [A-Za-z0-9_\-\.], and the other cases of k and s that a case-blind match takes in.
bool isTokenCharacter(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'-' || c == u'.' || c == 0x212A || c == 0x017F;
}

// `cut` moved back to where a marker or a token it falls inside starts; a token longer
// than `room`, which no cut can keep whole, is cut where it is.
qsizetype safeCut(QStringView text, qsizetype cut, qsizetype room)
{
    static constexpr QStringView marker = u"[redacted]";
    for (qsizetype start = std::max<qsizetype>(0, cut - marker.size() + 1); start < cut; ++start) {
        if (text.sliced(start).startsWith(marker)) {
            cut = start;
            break;
        }
    }
    if (cut == 0 || cut >= text.size() || !isTokenCharacter(text[cut]) || !isTokenCharacter(text[cut - 1]))
        return cut;
    qsizetype start = cut;
    while (start > 0 && isTokenCharacter(text[start - 1]))
        --start;
    qsizetype end = cut;
    while (end < text.size() && end - start <= room && isTokenCharacter(text[end]))
        ++end;
    return end - start <= room ? start : cut;
}

struct Cut {
    qsizetype end = 0;  // in UTF-16 units
    qsizetype kept = 0; // characters before the end
};

// Where a text is cut to keep at most `limit` - 1 of its characters, moved back to a safe
// cut; none when the text has at most `limit` characters.
std::optional<Cut> cutFor(QStringView text, qsizetype limit)
{
    // A character is at least one unit, so a text of `limit` units or fewer fits.
    if (text.size() <= limit)
        return std::nullopt;
    if (limit <= 0)
        return Cut{};
    // The boundaries inside a window of the start are the text's own, short of the
    // window's end; the window grows until it shows more than `limit` characters.
    for (qsizetype window = std::min(text.size(), 2 * limit + 64);; window = std::min(text.size(), window * 2)) {
        const QList<qsizetype> bounds = graphemeBoundaries(text.first(window));
        const qsizetype whole = window == text.size() ? bounds.size() - 1 : bounds.size() - 2;
        if (whole > limit || (window < text.size() && whole >= limit)) {
            const qsizetype cut = safeCut(text, bounds[limit - 1], limit - 1);
            // On a character boundary at or before the safe cut.
            const auto at = std::prev(std::upper_bound(bounds.begin(), bounds.begin() + limit, cut));
            return Cut{*at, qsizetype(at - bounds.begin())};
        }
        if (window == text.size())
            return std::nullopt;
    }
}

} // namespace

QString capped(QStringView text, qsizetype limit)
{
    const std::optional<Cut> cut = cutFor(text, limit);
    if (!cut)
        return text.toString();
    if (limit <= 0)
        return {};
    return text.first(cut->end).toString() + u'\u2026';
}

QString storageCutMark(qsizetype kept, qsizetype limit)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("\u2026\n\n[Cut here: Tavro Agent kept the first %1 characters of this message; it stores "
                          "at most %2 of one message.]")
        .arg(english.toString(kept), english.toString(limit));
}

QString cappedForStorage(QStringView text, qsizetype limit)
{
    if (!cutFor(text, limit))
        return text.toString();
    // The mark counts towards the limit, so a stored copy stored again stays as it is; no
    // count of what is kept is longer than the limit's.
    const qsizetype room = std::max<qsizetype>(limit - storageCutMark(limit, limit).size(), 0);
    const Cut cut = cutFor(text, room + 1).value_or(Cut{});
    return text.first(cut.end).toString() + storageCutMark(cut.kept, limit);
}

QString graphemeDrop(QStringView text, qsizetype count)
{
    if (count <= 0)
        return text.toString();
    const auto bounds = graphemeBoundaries(text);
    if (count >= bounds.size() - 1)
        return {};
    return text.sliced(bounds[count]).toString();
}

QStringList graphemes(QStringView text)
{
    const auto bounds = graphemeBoundaries(text);
    QStringList out;
    out.reserve(bounds.size() - 1);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
        out.append(text.sliced(bounds[i], bounds[i + 1] - bounds[i]).toString());
    return out;
}

std::optional<QUrl> normalizedBaseAddress(QStringView text)
{
    QString address = trimmed(text);
    while (address.endsWith(u'/'))
        address.chop(1);
    if (address.isEmpty())
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QUrl appendingEncodedPath(const QUrl &base, QStringView encodedPath)
{
    QUrl url = base;
    url.setPath(base.path(QUrl::FullyEncoded).append(encodedPath), QUrl::TolerantMode);
    return url;
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

qsizetype editDistance(const QStringList &a, const QStringList &b)
{
    std::vector<qsizetype> row(size_t(b.size() + 1));
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[size_t(b.size())];
}

QList<bool> matchedInAlignment(const QStringList &a, const QStringList &b)
{
    const size_t width = size_t(b.size() + 1);
    std::vector<qsizetype> cost(size_t(a.size() + 1) * width);
    const auto at = [&](qsizetype i, qsizetype j) -> qsizetype & { return cost[size_t(i) * width + size_t(j)]; };
    for (qsizetype i = 0; i <= a.size(); ++i)
        at(i, 0) = i;
    for (qsizetype j = 0; j <= b.size(); ++j)
        at(0, j) = j;
    for (qsizetype i = 1; i <= a.size(); ++i)
        for (qsizetype j = 1; j <= b.size(); ++j)
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1)});
    QList<bool> matched(a.size(), false);
    for (qsizetype i = a.size(), j = b.size(); i > 0 && j > 0;) {
        const bool same = a[i - 1] == b[j - 1];
        if (at(i, j) == at(i - 1, j - 1) + (same ? 0 : 1)) {
            matched[i - 1] = same;
            --i, --j;
        } else if (at(i, j) == at(i - 1, j) + 1) {
            --i;
        } else {
            --j;
        }
    }
    return matched;
}

} // namespace tavro::text
