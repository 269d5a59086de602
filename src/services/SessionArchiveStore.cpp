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

char32_t firstCodePoint(QStringView s)
{
    if (s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[0], s[1]);
    return s.isEmpty() ? 0 : s[0].unicode();
}

// A found term counts only when it starts and ends on character boundaries of the
// folded text ("e" is not in "é" written with a combining accent).
bool holdsAny(const SessionSearchText &form, const QStringList &terms)
{
    const QString &folded = form.folded.text();
    return std::any_of(terms.cbegin(), terms.cend(), [&](const QString &term) {
        for (qsizetype at = text::find(folded, term); at >= 0; at = text::find(folded, term, at + 1)) {
            if (form.foldedStarts.contains(at) && form.foldedStarts.contains(at + term.size()))
                return true;
        }
        return false;
    });
}

// Characters are those of the entry's text as written: a line feed is one of its own,
// also where the snippet shows it as a space.
QString snippetFor(const SessionSearchText &form, const QStringList &terms)
{
    const QString &text = form.sourceText;
    QString flat = text;
    flat.replace(u'\n', u' ');
    const text::PositionSet &starts = form.textStarts;
    const qsizetype count = starts.count() - 1;
    if (count <= kWholeSnippet)
        return flat;

    // The folded search text begins with the folded entry text; the map leads a found
    // term back to the characters it came from.
    const QString &folded = form.folded.text();
    for (const QString &term : terms) {
        for (qsizetype at = text::find(folded, term); at >= 0; at = text::find(folded, term, at + 1)) {
            const auto begin = form.folded.sourcePosition(at);
            const auto end = form.folded.sourcePosition(at + term.size());
            if (!begin || !end)
                continue;
            if (*end > text.size())
                break; // in the attachment names
            if (!starts.contains(*begin) || !starts.contains(*end))
                continue;
            const qsizetype from = std::max<qsizetype>(0, starts.rank(*begin) - kBefore);
            const qsizetype to = std::min(count, starts.rank(*end) + kAfter);
            return flat.mid(starts.select(from), starts.select(to) - starts.select(from));
        }
    }
    // Found only through an attachment name.
    return flat.first(starts.select(kWholeSnippet)) + QStringLiteral("...");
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
    for (const QString &c : text::graphemes(text::folded(query))) {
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
    for (const SessionArchiveEntry &entry : entries) {
        const std::shared_ptr<const SessionSearchText> form = entry.searchText();
        if (!holdsAny(*form, terms))
            continue;
        hits.append(SessionSearchResult{QUuid::createUuid(), entry, snippetFor(*form, terms)});
        if (hits.size() >= kMaxHits)
            break;
    }
    return hits;
}

} // namespace tavro
