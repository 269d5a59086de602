// The planner's phrase tests and extractors: plain substring tests on the lower-cased
// request, no word boundaries and no stemming, except where a rule says otherwise.
#include "services/AgentPlanner.h"
#include "services/AgentPlannerText.h"

#include "core/TextUtils.h"

#include <QChar>

#include <array>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

using planner::containsAny;

constexpr QStringView highRiskPhrases[] = {
    u"send message",   u"send email",       u"publish",  u"post it",    u"submit application",
    u"apply for",      u"buy",              u"purchase", u"delete",     u"remove file",
    u"change account", u"account settings", u"share my", u"send money", u"payment",
};

constexpr QStringView screenPhrases[] = {
    u"look at my screen",   u"look at this screen", u"look at this",
    u"what is on my screen", u"what's on my screen", u"what do you see",
    u"analyze my screen",   u"analyze this screen", u"explain my screen",
    u"explain what is on my screen", u"read my screen", u"capture my screen",
};

constexpr QStringView externalActionPhrases[] = {
    u"open chrome", u"search for",  u"browser search", u"google search", u"open result",
    u"clipboard",   u"copied text", u"copy last",      u"copy your",     u"save last",
    u"save your",   u"open notes",  u"show notes",     u"focus ",        u"scroll ",
    u"publish",     u"send",        u"click",          u"type ",         u"press ",
};

constexpr QStringView replyPhrases[] = {
    u"last answer", u"last reply", u"last response", u"your answer", u"your reply", u"your response",
};

constexpr QStringView focusPrefixes[] = {u"focus app ", u"focus ", u"bring forward ", u"switch to "};
constexpr QStringView typePrefixes[] = {u"type this:", u"type this", u"type ", u"write this:", u"write this"};
constexpr QStringView searchPrefixes[] = {
    u"browser search for", u"google search for", u"search google for", u"search the web for",
};

struct ShortcutRow {
    QStringView key;
    QStringView shortcut;
};
// Searched in order; the first key the text contains wins.
constexpr ShortcutRow shortcutTable[] = {
    {u"command l", u"ctrl+l"},
    {u"cmd l", u"ctrl+l"},
    {u"command a", u"ctrl+a"},
    {u"cmd a", u"ctrl+a"},
    {u"command c", u"ctrl+c"},
    {u"cmd c", u"ctrl+c"},
    {u"command v", u"ctrl+v"},
    {u"cmd v", u"ctrl+v"},
    {u"command s", u"ctrl+s"},
    {u"cmd s", u"ctrl+s"},
    {u"command w", u"ctrl+w"},
    {u"cmd w", u"ctrl+w"},
    {u"press enter", u"return"},
    {u"press return", u"return"},
    {u"press escape", u"escape"},
    {u"press tab", u"tab"},
};

bool hasPhrase(QStringView text, QStringView phrase) { return text.contains(phrase); }

enum class PrefixEnd {
    any,
    // A prefix that ends inside a word ("type this") only fits where that word ends, so
    // "type thistle" is not cut after "this".
    atWordEnd,
};

template <std::size_t N>
std::optional<QString> cutAfterPrefix(QStringView text, QStringView lowered, const QStringView (&prefixes)[N],
                                      PrefixEnd end, bool trimPunctuation)
{
    for (QStringView prefix : prefixes) {
        if (!lowered.startsWith(prefix))
            continue;
        if (end == PrefixEnd::atWordEnd && !prefix.endsWith(u' ') && !prefix.endsWith(u':')
            && planner::isWordCharacter(planner::codePointAt(lowered, prefix.size())))
            continue;
        // The prefixes are plain ASCII: one user-perceived character per code unit.
        const QString rest = text::graphemeDrop(text, prefix.size());
        const QString cut = trimPunctuation ? text::trimmedOfPunctuation(rest) : text::trimmed(rest);
        if (cut.isEmpty())
            return std::nullopt;
        return cut;
    }
    return std::nullopt;
}

// Reads a run as a decimal made only of ASCII digits, within the signed 64-bit range.
std::optional<qint64> readAsciiDecimal(std::u32string_view run)
{
    qint64 value = 0;
    for (char32_t c : run) {
        if (c < U'0' || c > U'9')
            return std::nullopt;
        const int digit = int(c - U'0');
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Removes every case-insensitive occurrence of `phrase` that stands as whole words, so
// "schedule" leaves "scheduled" alone.
QString removeWholeWords(const QString &text, QStringView phrase)
{
    QString out;
    qsizetype copied = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(phrase, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype after = at + phrase.size();
        const bool startsWord = at == 0 || !planner::isWordCharacter(planner::codePointBefore(text, at));
        const bool endsWord = !planner::isWordCharacter(planner::codePointAt(text, after));
        if (startsWord && endsWord) {
            out.append(QStringView(text).sliced(copied, at - copied));
            copied = after;
            from = after;
        } else {
            from = at + 1;
        }
    }
    out.append(QStringView(text).sliced(copied));
    return out;
}

} // namespace

namespace planner {

bool containsAny(QStringView text, std::initializer_list<QStringView> phrases)
{
    for (QStringView phrase : phrases)
        if (text.contains(phrase))
            return true;
    return false;
}

char32_t codePointAt(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return 0;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

char32_t codePointBefore(QStringView text, qsizetype i)
{
    if (i <= 0 || i > text.size())
        return 0;
    if (i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], text[i - 1]);
    return text[i - 1].unicode();
}

bool isWordCharacter(char32_t c)
{
    if (c == 0)
        return false;
    // A combining mark belongs to the letter before it.
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return QChar::isLetterOrNumber(c);
    }
}

} // namespace planner

bool AgentPlanner::isHighRiskRequest(QStringView lowered) { return containsAny(lowered, highRiskPhrases); }

bool AgentPlanner::asksForExternalAction(QStringView lowered)
{
    return lowered.startsWith(u"open ") || containsAny(lowered, externalActionPhrases);
}

bool AgentPlanner::asksToLookAtScreen(QStringView lowered)
{
    return containsAny(lowered, screenPhrases)
           || (hasPhrase(lowered, u"screen") && containsAny(lowered, {u"help me", u"explain", u"see"}));
}

bool AgentPlanner::asksToExportDiagnostics(QStringView lowered)
{
    return containsAny(lowered, {u"diagnostics", u"debug report", u"support report", u"bug report"})
           && containsAny(lowered, {u"export", u"save", u"create", u"generate"});
}

bool AgentPlanner::asksToOpenDiagnosticsFolder(QStringView lowered)
{
    return containsAny(lowered, {u"diagnostics", u"debug report", u"support report"})
           && containsAny(lowered, {u"open", u"show", u"find"})
           && containsAny(lowered, {u"folder", u"directory", u"reports"});
}

bool AgentPlanner::asksForLaunchReadiness(QStringView lowered)
{
    return containsAny(lowered, {u"launch readiness", u"beta readiness", u"readiness report", u"app health",
                                u"health report", u"is tavro ready", u"are we ready"})
           && containsAny(lowered, {u"show", u"check", u"review", u"what is", u"how is", u"status", u"report"});
}

bool AgentPlanner::asksForClipboardSummary(QStringView lowered)
{
    return containsAny(lowered, {u"clipboard", u"copied text", u"copied content", u"what i copied", u"what's copied"})
           && containsAny(lowered, {u"summarize", u"summary", u"explain", u"read", u"what is"});
}

bool AgentPlanner::asksToCopyLastAnswer(QStringView lowered)
{
    return hasPhrase(lowered, u"copy")
           && containsAny(lowered, replyPhrases)
           && containsAny(lowered, {u"clipboard", u"pasteboard", u"copy "});
}

bool AgentPlanner::asksToSaveLastAnswer(QStringView lowered)
{
    return containsAny(lowered, {u"save", u"export"})
           && containsAny(lowered, replyPhrases)
           && containsAny(lowered, {u"note", u"file", u"markdown", u"save "});
}

bool AgentPlanner::asksToOpenNotes(QStringView lowered)
{
    return containsAny(lowered, {u"open", u"find"})
           && containsAny(lowered, {u"tavro notes", u"tavro agent notes", u"notes folder", u"my notes"});
}

bool AgentPlanner::asksToReadNote(QStringView lowered)
{
    const bool reads = hasPhrase(lowered, u"read") || hasPhrase(lowered, u"summarize")
                       || (hasPhrase(lowered, u"show note") && hasPhrase(lowered, u"in chat"));
    return reads && hasPhrase(lowered, u"note ") && firstNumber(lowered).has_value();
}

bool AgentPlanner::asksToOpenNote(QStringView lowered)
{
    return containsAny(lowered, {u"open", u"show"})
           && hasPhrase(lowered, u"note ") && firstNumber(lowered).has_value();
}

bool AgentPlanner::asksToListNotes(QStringView lowered)
{
    return containsAny(lowered, {u"list", u"show", u"what notes", u"recent notes"})
           && containsAny(lowered, {u"tavro notes", u"tavro agent notes", u"saved notes", u"my notes", u"notes"});
}

std::optional<qint64> AgentPlanner::firstNumber(QStringView text)
{
    const std::u32string points = text::codePoints(text);
    const std::u32string_view all(points);
    size_t i = 0;
    while (i < all.size()) {
        if (!text::isNumericCharacter(all[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < all.size() && text::isNumericCharacter(all[end]))
            ++end;
        if (const auto value = readAsciiDecimal(all.substr(i, end - i)))
            return value;
        i = end;
    }
    return std::nullopt;
}

std::optional<QString> AgentPlanner::focusAppName(QStringView text, QStringView lowered)
{
    return cutAfterPrefix(text, lowered, focusPrefixes, PrefixEnd::any, true);
}

std::optional<QString> AgentPlanner::textToType(QStringView text, QStringView lowered)
{
    return cutAfterPrefix(text, lowered, typePrefixes, PrefixEnd::atWordEnd, false);
}

std::optional<QString> AgentPlanner::browserSearchQuery(QStringView text, QStringView lowered)
{
    return cutAfterPrefix(text, lowered, searchPrefixes, PrefixEnd::any, false);
}

std::optional<QString> AgentPlanner::shortcutToPress(QStringView lowered)
{
    if (!lowered.startsWith(u"press "))
        return std::nullopt;
    for (const ShortcutRow &row : shortcutTable)
        if (lowered.contains(row.key))
            return row.shortcut.toString();
    return std::nullopt;
}

std::optional<qint64> AgentPlanner::clickElementIndex(QStringView lowered)
{
    if (!hasPhrase(lowered, u"click element") && !hasPhrase(lowered, u"click #"))
        return std::nullopt;
    return firstNumber(lowered);
}

std::optional<AgentPlanner::BrowserCandidateIntent> AgentPlanner::browserCandidateOpenIntent(QStringView lowered)
{
    if (!hasPhrase(lowered, u"open") || !containsAny(lowered, {u"result", u"link", u"page"}))
        return std::nullopt;
    return BrowserCandidateIntent{firstNumber(lowered), std::nullopt};
}

AgentPlanner::RoutineDraft AgentPlanner::routineDraft(QStringView text, QStringView lowered)
{
    QString title;
    if (hasPhrase(lowered, u"website"))
        title = u"Website routine"_s;
    else if (hasPhrase(lowered, u"research"))
        title = u"Research routine"_s;
    else if (hasPhrase(lowered, u"draft") || hasPhrase(lowered, u"write"))
        title = u"Writing routine"_s;
    else
        title = u"Custom routine"_s;

    const QString trimmed = text::trimmed(text);
    QString prompt = trimmed;
    for (QStringView phrase : {QStringView(u"create routine"), QStringView(u"add routine"), QStringView(u"schedule")})
        prompt = removeWholeWords(prompt, phrase);
    prompt = text::trimmed(prompt);
    if (prompt.isEmpty())
        prompt = trimmed;
    return {title, prompt};
}

} // namespace tavro
