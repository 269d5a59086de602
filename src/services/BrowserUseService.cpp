/*
 * Builds search addresses and turns the inspected elements of a browser window into a short
 * numbered list of results. Each element passes through text choice, a length check, a link check,
 * title cleaning and duplicate removal, and what survives is classified and numbered. The
 * automation and computer-control services are only stored for callers; none of the work here uses
 * them.
 */
#include "services/BrowserUseService.h"

#include "core/TextUtils.h"

#include <initializer_list>

namespace tavro {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMaxResults = 10;
constexpr qsizetype kMinTextLength = 3;
constexpr qsizetype kMaxTitleLength = 90;
// Three less than the longest title, leaving room for the "..." so that a cut title is again 90
// characters long.
constexpr qsizetype kCutTitleLength = 87;

bool containsAny(const QString &text, std::initializer_list<QStringView> needles)
{
    for (QStringView needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

BrowserUseService::BrowserUseService(AutomationService &automation, ComputerControlService *computerControl)
    : m_automation(automation)
    , m_computerControl(computerControl)
{
}

QUrl BrowserUseService::searchURL(const QString &query) const
{
    // Everything but the unreserved marks is encoded, so "&", "=" or "#" in the query
    // stay part of the search text and cannot add parameters.
    const QByteArray encoded = QUrl::toPercentEncoding(query);
    return QUrl::fromEncoded(searchEngine.toUtf8() + "/search?q=" + encoded, QUrl::StrictMode);
}

// The tests are plain substring matches and the first hit wins, so their order matters: "Watch
// report.pdf" is a document, not media, and "Search example.com" is a page control, not a website.
// Text that matches nothing counts as a search result.
BrowserResultCandidate::Kind BrowserUseService::classify(QStringView text)
{
    using Kind = BrowserResultCandidate::Kind;
    const QString lowered = text::lowered(text);
    if (containsAny(lowered, {u".pdf", u"document", u"file"}))
        return Kind::document;
    if (containsAny(lowered, {u"youtube", u"video", u"watch"}))
        return Kind::media;
    if (containsAny(lowered, {u"search", u"next", u"result"}))
        return Kind::pageControl;
    if (containsAny(lowered, {u"http", u"www.", u".com", u".org", u".net"}))
        return Kind::website;
    return Kind::searchResult;
}

// Joins the lines of a title with single spaces. Empty lines are dropped, so "A\r\nB" becomes "A
// B" although it holds two break characters.
QString BrowserUseService::cleanedTitle(QStringView text)
{
    QStringList pieces;
    qsizetype start = 0;
    // The index runs one past the end so that the last line is collected too; the size test comes
    // first and keeps text[i] in range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            if (i > start)
                pieces.append(text.mid(start, i - start).toString());
            start = i + 1;
        }
    }
    const QString joined = text::trimmed(pieces.join(u' '));
    if (text::graphemeCount(joined) > kMaxTitleLength)
        return text::graphemePrefix(joined, kCutTitleLength) + u"..."_s;
    return joined;
}

QList<BrowserResultCandidate> BrowserUseService::readResultCandidates(const QList<BrowserElement> &elements) const
{
    QList<BrowserResultCandidate> results;
    QList<QString> seenTitles; // lowered
    for (const BrowserElement &element : elements) {
        if (results.size() >= kMaxResults)
            break;
        // Falls back only when a field is empty. A title of blanks is still chosen here and then
        // dropped by the length check.
        const QString &raw = !element.title.isEmpty() ? element.title
                             : !element.value.isEmpty() ? element.value
                                                        : element.role;
        const QString trimmedText = text::trimmed(raw);
        if (text::graphemeCount(trimmedText) < kMinTextLength)
            continue;
        // An element that cannot be pressed is kept only if its role or its text suggests a link.
        if (!element.canPress) {
            const bool looksLikeLink = text::lowered(element.role).contains(u"link"_s)
                                       || containsAny(text::lowered(trimmedText),
                                                      {u"http", u"www.", u".com", u"search", u"result"});
            if (!looksLikeLink)
                continue;
        }
        // Duplicates are judged by the cleaned title without regard to case, so long titles that
        // differ only after the cut count as one, and the first element is kept.
        const QString title = cleanedTitle(trimmedText);
        const QString loweredTitle = text::lowered(title);
        if (seenTitles.contains(loweredTitle))
            continue;
        seenTitles.append(loweredTitle);
        // The number follows the accepted results, so skipped elements leave no gaps. The kind is
        // read from the uncut text, where a ".pdf" beyond the cut still counts.
        results.append(BrowserResultCandidate{int(results.size()) + 1, element.id, title, classify(trimmedText),
                                              element.canPress});
    }
    return results;
}

} // namespace tavro
