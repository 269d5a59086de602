#include "services/SessionArchiveStore.h"

#include "core/TextUtils.h"
#include "platform/DefaultsRecords.h"

#include <algorithm>
#include <optional>

namespace tavro {

namespace {

constexpr qsizetype kWholeSnippet = 180;
constexpr qsizetype kBefore = 60;
constexpr qsizetype kAfter = 120;

bool isAsciiUnit(QChar c)
{
    return c.unicode() < 0x80;
}

QChar asciiLower(QChar c)
{
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

// The form every comparison uses: lower-cased, then composed, so a precomposed letter
// and the same letter with a combining mark compare equal. Plain ASCII is mapped inline;
// the rest goes through the shared lower-casing in runs, each run starting with the ASCII
// character before it, which a following mark may compose with. Neither step looks past
// an ASCII character, so the runs give the same text as the whole would.
QString folded(QStringView s)
{
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && isAsciiUnit(s[j]))
            ++j;
        const qsizetype asciiEnd = j < n && j > i ? j - 1 : j;
        for (qsizetype k = i; k < asciiEnd; ++k)
            out.append(asciiLower(s[k]));
        i = asciiEnd;
        if (i >= n)
            break;
        j = i + 1;
        while (j < n && !isAsciiUnit(s[j]))
            ++j;
        out += text::lowered(s.sliced(i, j - i)).normalized(QString::NormalizationForm_C);
        i = j;
    }
    return out;
}

bool isAscii(QStringView s)
{
    return std::all_of(s.begin(), s.end(), isAsciiUnit);
}

char32_t firstCodePoint(QStringView s)
{
    if (s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[0], s[1]);
    return s.isEmpty() ? 0 : s[0].unicode();
}

// The character index that starts at `offset`, or none when `offset` lies inside one.
std::optional<qsizetype> characterAt(const QList<qsizetype> &starts, qsizetype offset)
{
    const auto it = std::lower_bound(starts.cbegin(), starts.cend(), offset);
    if (it == starts.cend() || *it != offset)
        return std::nullopt;
    return qsizetype(it - starts.cbegin());
}

// A found term counts only when it starts and ends on character boundaries ("e" is not in
// "é" written with a combining accent). In ASCII text every position is one: a term never
// holds the CR or LF of a CR LF pair, the only pair that makes one character.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(QStringView text)
        : m_text(text)
        , m_everyPosition(isAscii(text))
    {
    }

    std::optional<qsizetype> indexAt(qsizetype offset)
    {
        if (!m_starts)
            m_starts = text::graphemeBoundaries(m_text);
        return characterAt(*m_starts, offset);
    }

    bool isBoundary(qsizetype offset) { return m_everyPosition || indexAt(offset).has_value(); }

private:
    QStringView m_text;
    bool m_everyPosition;
    std::optional<QList<qsizetype>> m_starts;
};

// The first occurrence of term in text that lies on character boundaries; -1 when none.
qsizetype findWhole(QStringView text, QStringView term, CharacterBoundaries &bounds)
{
    for (qsizetype at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + 1)) {
        if (bounds.isBoundary(at) && bounds.isBoundary(at + term.size()))
            return at;
    }
    return -1;
}

// A part of a term that the raw text of any entry holding the term must hold, ignoring
// case; empty when there is none. A plain ASCII character of the folded text comes from
// the same character in either case, from the Kelvin sign (which Qt's case folding also
// takes to k), from U+1FEF (a grave accent), or from İ, which folds to i and a combining
// dot. So the key is the longest stretch of plain ASCII in the term, without the grave
// accent and without an i that a combining dot follows.
QString rawKey(const QString &term)
{
    const auto plain = [](QChar c) { return isAsciiUnit(c) && c != u'`'; };
    QStringView best;
    const qsizetype n = term.size();
    qsizetype i = 0;
    while (i < n) {
        if (!plain(term[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && plain(term[j]))
            ++j;
        const qsizetype end = j < n && term[j - 1] == u'i' && term[j] == QChar(0x0307) ? j - 1 : j;
        if (end - i > best.size())
            best = QStringView(term).sliced(i, end - i);
        i = j;
    }
    return best.toString();
}

QString snippetFor(const QString &entryText, const QStringList &terms)
{
    QString flat = entryText;
    flat.replace(u'\n', u' ');
    const QList<qsizetype> flatStarts = text::graphemeBoundaries(flat);
    const qsizetype count = flatStarts.size() - 1;
    if (count <= kWholeSnippet)
        return flat;

    // The folded text, built character by character so that a position found in it maps
    // back to a character of the flattened text even where folding changes a
    // character's length (İ lower-cases to i and a combining dot).
    QString foldedText;
    foldedText.reserve(flat.size());
    QList<qsizetype> foldedStarts;
    foldedStarts.reserve(count + 1);
    for (qsizetype i = 0; i < count; ++i) {
        foldedStarts.append(foldedText.size());
        const QStringView c = QStringView(flat).sliced(flatStarts[i], flatStarts[i + 1] - flatStarts[i]);
        if (c.size() == 1 && isAsciiUnit(c[0]))
            foldedText.append(asciiLower(c[0]));
        else
            foldedText.append(folded(c));
    }
    foldedStarts.append(foldedText.size());

    for (const QString &term : terms) {
        for (qsizetype at = foldedText.indexOf(term); at >= 0; at = foldedText.indexOf(term, at + 1)) {
            const auto first = characterAt(foldedStarts, at);
            const auto end = characterAt(foldedStarts, at + term.size());
            if (!first || !end)
                continue;
            const qsizetype from = std::max<qsizetype>(0, *first - kBefore);
            const qsizetype to = std::min(count, *end + kAfter);
            return flat.mid(flatStarts[from], flatStarts[to] - flatStarts[from]);
        }
    }
    // Found only through an attachment name.
    return flat.first(flatStarts[kWholeSnippet]) + QStringLiteral("...");
}

} // namespace

SessionArchiveStore::SessionArchiveStore(Defaults &defaults, QString defaultsKey, qsizetype maxEntries)
    : m_defaults(defaults)
    , m_defaultsKey(std::move(defaultsKey))
    , m_maxEntries(maxEntries)
{
}

QList<SessionArchiveEntry> SessionArchiveStore::load() const
{
    return records::loadList<SessionArchiveEntry>(m_defaults, m_defaultsKey, SessionArchiveEntry::fromJson).items;
}

void SessionArchiveStore::save(const QList<SessionArchiveEntry> &entries)
{
    records::saveList(m_defaults, m_defaultsKey, entries, [](const SessionArchiveEntry &e) { return e.toJson(); });
}

QList<SessionArchiveEntry> SessionArchiveStore::append(const SessionArchiveEntry &entry,
                                                       const QList<SessionArchiveEntry> &current)
{
    QList<SessionArchiveEntry> list;
    list.reserve(current.size() + 1);
    list.append(entry);
    list.append(current);
    if (list.size() > m_maxEntries)
        list.resize(std::max<qsizetype>(m_maxEntries, 0));
    save(list);
    return list;
}

QStringList SessionArchiveStore::searchTerms(QStringView query)
{
    QStringList terms;
    QString piece;
    qsizetype pieceLength = 0;
    const auto flush = [&] {
        if (pieceLength >= 2)
            terms.append(piece);
        piece.clear();
        pieceLength = 0;
    };
    for (const QString &c : text::graphemes(folded(query))) {
        const char32_t first = firstCodePoint(c);
        if (text::isWhitespace(first) || text::isPunctuation(first)) {
            flush();
            continue;
        }
        piece += c;
        ++pieceLength;
    }
    flush();
    return terms;
}

QList<SessionSearchResult> SessionArchiveStore::search(const QString &query, const QList<SessionArchiveEntry> &entries)
{
    QList<SessionSearchResult> hits;
    const QStringList terms = searchTerms(query);
    if (terms.isEmpty())
        return hits;
    QStringList keys;
    for (const QString &term : terms)
        keys.append(rawKey(term));
    const auto mayHold = [&](const SessionArchiveEntry &entry) {
        return std::any_of(keys.cbegin(), keys.cend(), [&](const QString &key) {
            return key.isEmpty() || entry.text.contains(key, Qt::CaseInsensitive) ||
                   std::any_of(entry.attachmentNames.cbegin(), entry.attachmentNames.cend(),
                               [&](const QString &name) { return name.contains(key, Qt::CaseInsensitive); });
        });
    };
    for (const SessionArchiveEntry &entry : entries) {
        if (!mayHold(entry))
            continue;
        const QString searchText = folded(QString(entry.text + u' ' + entry.attachmentNames.join(u' ')));
        CharacterBoundaries bounds(searchText);
        const bool matches = std::any_of(terms.cbegin(), terms.cend(), [&](const QString &term) {
            return findWhole(searchText, term, bounds) >= 0;
        });
        if (!matches)
            continue;
        hits.append(SessionSearchResult{QUuid::createUuid(), entry, snippetFor(entry.text, terms)});
        if (hits.size() >= kMaxHits)
            break;
    }
    return hits;
}

} // namespace tavro
