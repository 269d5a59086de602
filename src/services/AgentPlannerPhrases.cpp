// The planner's phrase tests and extractors: substring tests on the lower-cased request
// (every table's phrases found in one pass), no word boundaries and no stemming, except
// where a rule says otherwise (the shortcut rows, whose keys stand as whole words).
#include "services/AgentPlanner.h"
#include "services/AgentPlannerText.h"

#include "core/TextUtils.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

using planner::containsAny;

namespace phrase = planner::phrase;

enum class PrefixEnd {
    any,
    // A prefix that ends inside a word ("type this") only fits where that word ends, so
    // "type thistle" is not cut after "this".
    atWordEnd,
};

std::optional<QString> cutAfterPrefix(QStringView text, QStringView lowered, planner::PhraseList prefixes,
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

bool containsAny(QStringView text, PhraseList phrases)
{
    for (QStringView phrase : phrases)
        if (text.contains(phrase))
            return true;
    return false;
}

bool startsWithAny(QStringView text, PhraseList phrases)
{
    for (QStringView phrase : phrases)
        if (text.startsWith(phrase))
            return true;
    return false;
}

namespace {

// Every table phrase in one automaton: a state per prefix of a phrase, a full transition
// table (so the search never steps back), and at each state the phrases that end there,
// also as the end of a longer phrase. The phrases are ASCII: every other character leads
// back to the start.
class PhraseAutomaton {
public:
    PhraseAutomaton()
    {
        for (PhraseList table : phraseTables)
            for (QStringView phrase : table)
                for (QChar c : phrase) {
                    if (m_class[c.unicode()] == 0)
                        m_class[c.unicode()] = quint8(m_width++);
                }

        std::vector<qint32> next;
        std::vector<PhraseHits> ending;
        const auto addState = [&] {
            next.resize(next.size() + m_width, -1);
            ending.emplace_back();
            return qint32(ending.size() - 1);
        };
        addState();
        for (std::size_t t = 0; t < tableCount; ++t) {
            for (std::size_t p = 0; p < phraseTables[t].size(); ++p) {
                qint32 state = 0;
                for (QChar c : phraseTables[t][p]) {
                    const std::size_t at = std::size_t(state) * m_width + m_class[c.unicode()];
                    if (next[at] < 0) {
                        const qint32 added = addState();
                        next[at] = added;
                    }
                    state = next[at];
                }
                ending[std::size_t(state)].add(t, p);
            }
        }

        // Breadth first, so the state a mismatch falls back to is complete before it is used.
        std::vector<qint32> fallback(ending.size(), 0);
        std::deque<qint32> queue;
        for (std::size_t c = 0; c < m_width; ++c) {
            if (next[c] < 0)
                next[c] = 0;
            else
                queue.push_back(next[c]);
        }
        while (!queue.empty()) {
            const std::size_t state = std::size_t(queue.front());
            queue.pop_front();
            const std::size_t back = std::size_t(fallback[state]);
            ending[state] |= ending[back];
            for (std::size_t c = 0; c < m_width; ++c) {
                qint32 &to = next[state * m_width + c];
                if (to < 0) {
                    to = next[back * m_width + c];
                } else {
                    fallback[std::size_t(to)] = next[back * m_width + c];
                    queue.push_back(to);
                }
            }
        }

        m_next.assign(next.begin(), next.end());
        m_ending.reserve(ending.size());
        for (const PhraseHits &hits : ending) {
            if (hits == PhraseHits()) {
                m_ending.push_back(-1);
            } else {
                m_ending.push_back(qint16(m_endings.size()));
                m_endings.push_back(hits);
            }
        }
    }

    PhraseHits find(QStringView lowered) const
    {
        PhraseHits hits;
        std::size_t state = 0;
        for (QChar c : lowered) {
            const char16_t u = c.unicode();
            state = m_next[state * m_width + (u < m_class.size() ? m_class[u] : 0)];
            if (const qint16 ending = m_ending[state]; ending >= 0)
                hits |= m_endings[std::size_t(ending)];
        }
        return hits;
    }

private:
    std::array<quint8, 128> m_class{}; // 0: a character no phrase has
    std::size_t m_width = 1;
    std::vector<quint16> m_next;        // by state and character class
    std::vector<qint16> m_ending;       // by state: its entry in m_endings, or -1
    std::vector<PhraseHits> m_endings;
};

} // namespace

PhraseHits findPhrases(QStringView lowered)
{
    static const PhraseAutomaton automaton;
    return automaton.find(lowered);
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

bool isHighRiskRequest(const SearchedText &t) { return t.containsAny<phrase::highRisk>(); }

bool asksForExternalAction(const SearchedText &t)
{
    return startsWithAny(t.lowered(), phrase::openPrefix) || t.containsAny<phrase::externalAction>();
}

bool asksToLookAtScreen(const SearchedText &t)
{
    return t.containsAny<phrase::screen>()
           || (t.containsAny<phrase::screenWord>() && t.containsAny<phrase::screenHelp>());
}

bool asksToExportDiagnostics(const SearchedText &t)
{
    return t.containsAny<phrase::diagnosticsExportTopics>() && t.containsAny<phrase::diagnosticsExportVerbs>();
}

bool asksToOpenDiagnosticsFolder(const SearchedText &t)
{
    return t.containsAny<phrase::diagnosticsFolderTopics>() && t.containsAny<phrase::diagnosticsFolderVerbs>()
           && t.containsAny<phrase::diagnosticsFolderPlaces>();
}

bool asksForLaunchReadiness(const SearchedText &t)
{
    return t.containsAny<phrase::readinessTopics>()
           && (t.containsAny<phrase::readinessAsks>() || t.containsAny<phrase::readinessNouns>());
}

bool asksForClipboardSummary(const SearchedText &t)
{
    return t.containsAny<phrase::clipboardTopics>()
           && (t.containsAny<phrase::clipboardAsks>() || t.containsAny<phrase::clipboardNouns>());
}

bool asksToCopyLastAnswer(const SearchedText &t)
{
    return t.containsAny<phrase::copyWord>() && t.containsAny<phrase::replies>()
           && t.containsAny<phrase::copyTargets>();
}

bool asksToSaveLastAnswer(const SearchedText &t)
{
    return t.containsAny<phrase::saveVerbs>() && t.containsAny<phrase::replies>()
           && t.containsAny<phrase::saveTargets>();
}

bool asksToOpenNotes(const SearchedText &t)
{
    return t.containsAny<phrase::notesFolderVerbs>() && t.containsAny<phrase::notesFolderTopics>();
}

bool asksToReadNote(const SearchedText &t)
{
    const bool reads = t.containsAny<phrase::readNoteVerbs>()
                       || (t.containsAny<phrase::showNote>() && t.containsAny<phrase::inChat>());
    return reads && t.containsAny<phrase::noteWord>() && AgentPlanner::firstNumber(t.lowered()).has_value();
}

bool asksToOpenNote(const SearchedText &t)
{
    return t.containsAny<phrase::openNoteVerbs>() && t.containsAny<phrase::noteWord>()
           && AgentPlanner::firstNumber(t.lowered()).has_value();
}

bool asksToListNotes(const SearchedText &t)
{
    return t.containsAny<phrase::listNotesAsks>() && t.containsAny<phrase::listNotesTopics>();
}

namespace {

// The request with its key combinations written one way: "ctrl + c" and "ctrl-c" as
// "ctrl+c", and any run of white space (a tab, a no-break space, a line break) as one space.
QString combinationForm(QStringView lowered)
{
    QString out;
    out.reserve(lowered.size());
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        const QChar c = lowered[i];
        // Every white space character is a single unit.
        if (text::isWhitespace(c.unicode())) {
            if (!out.endsWith(u' ') && !out.endsWith(u'+'))
                out.append(u' ');
            continue;
        }
        if (c == u'+' || (c == u'-' && i > 0 && i + 1 < lowered.size() && isWordCharacter(lowered[i - 1].unicode())
                          && isWordCharacter(lowered[i + 1].unicode()))) {
            while (out.endsWith(u' '))
                out.chop(1);
            out.append(u'+');
            continue;
        }
        out.append(c);
    }
    return out;
}

bool isModifierName(QStringView word)
{
    return std::any_of(std::begin(phrase::modifierNames), std::end(phrase::modifierNames),
                       [&](QStringView name) { return name == word; });
}

bool endsCombination(QStringView word)
{
    return std::any_of(std::begin(phrase::nextCombination), std::end(phrase::nextCombination),
                       [&](QStringView next) { return next == word; });
}

// The combinations a text says one after another, each ended by "then" or the end of a
// sentence, and how many modifiers each names. "Shift and ctrl s", "ctrl s with shift" and
// "ctrl c while holding alt" are one combination each, of more keys than "ctrl s" or "ctrl c".
class Combinations {
public:
    explicit Combinations(QStringView text)
    {
        m_starts.push_back(0);
        m_modifiers.push_back(0);
        forEachWord(text, [&](qsizetype at, QStringView word) {
            if ((word.size() == 1 && isSentenceEnd(word[0])) || endsCombination(word)) {
                m_starts.push_back(at + word.size());
                m_modifiers.push_back(0);
            } else if (isModifierName(word)) {
                ++m_modifiers.back();
            }
        });
    }

    // How many modifiers the combination said at `at` names.
    int modifiersAt(qsizetype at) const
    {
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), at);
        return m_modifiers[std::size_t(next - m_starts.begin()) - 1];
    }

    // How many modifiers the text names (a row's key: "ctrl c" names one).
    static int modifiersIn(QStringView text)
    {
        int count = 0;
        forEachWord(text, [&](qsizetype, QStringView word) { count += isModifierName(word) ? 1 : 0; });
        return count;
    }

private:
    static bool isSentenceEnd(QChar c) { return c == u'.' || c == u';' || c == u'!' || c == u'?'; }

    // Each run of word characters, and each sentence end as a word of its own.
    template <typename Fn>
    static void forEachWord(QStringView text, Fn fn)
    {
        for (qsizetype i = 0; i < text.size();) {
            if (isSentenceEnd(text[i])) {
                fn(i, text.sliced(i, 1));
                ++i;
                continue;
            }
            if (!isWordCharacter(text[i].unicode())) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < text.size() && isWordCharacter(text[end].unicode()))
                ++end;
            fn(i, text.sliced(i, end - i));
            i = end;
        }
    }

    std::vector<qsizetype> m_starts; // ascending
    std::vector<int> m_modifiers;
};

// Whether `key` stands in the text as a whole combination: it starts and ends a word, no
// key is joined to it by "+", and no other modifier is said with it ("ctrl a" is not in
// "ctrl alt t", nor in "shift ctrl a", nor in "ctrl a with shift").
bool namesWholeCombination(QStringView text, const Combinations &combinations, QStringView key)
{
    const int ownModifiers = Combinations::modifiersIn(key);
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        const qsizetype end = at + key.size();
        if (isWordCharacter(codePointBefore(text, at)) || isWordCharacter(codePointAt(text, end)))
            continue;
        const bool joined = (at > 0 && text[at - 1] == u'+') || (end < text.size() && text[end] == u'+');
        if (!joined && combinations.modifiersAt(at) == ownModifiers)
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> shortcutToPress(const SearchedText &t)
{
    if (!startsWithAny(t.lowered(), phrase::pressPrefix))
        return std::nullopt;
    // A combination that no row names whole ("ctrl alt t", "ctrl shift v") is pressed by no
    // row: the request goes on to the later rules, and so to the model as a question.
    const QString text = combinationForm(t.lowered());
    const Combinations combinations(text);
    for (const phrase::ShortcutRow &row : phrase::shortcuts)
        if (namesWholeCombination(text, combinations, row.key))
            return row.shortcut.toString();
    return std::nullopt;
}

std::optional<qint64> clickElementIndex(const SearchedText &t)
{
    if (!t.containsAny<phrase::clickElement>())
        return std::nullopt;
    return AgentPlanner::firstNumber(t.lowered());
}

std::optional<AgentPlanner::BrowserCandidateIntent> browserCandidateOpenIntent(const SearchedText &t)
{
    if (!t.containsAny<phrase::openWord>() || !t.containsAny<phrase::browserCandidates>())
        return std::nullopt;
    return AgentPlanner::BrowserCandidateIntent{AgentPlanner::firstNumber(t.lowered()), std::nullopt};
}

} // namespace planner

bool AgentPlanner::isHighRiskRequest(QStringView lowered) { return planner::isHighRiskRequest(planner::SearchedText(lowered)); }
bool AgentPlanner::asksForExternalAction(QStringView lowered) { return planner::asksForExternalAction(planner::SearchedText(lowered)); }
bool AgentPlanner::asksToLookAtScreen(QStringView lowered) { return planner::asksToLookAtScreen(planner::SearchedText(lowered)); }
bool AgentPlanner::asksToExportDiagnostics(QStringView lowered) { return planner::asksToExportDiagnostics(planner::SearchedText(lowered)); }
bool AgentPlanner::asksToOpenDiagnosticsFolder(QStringView lowered) { return planner::asksToOpenDiagnosticsFolder(planner::SearchedText(lowered)); }
bool AgentPlanner::asksForLaunchReadiness(QStringView lowered) { return planner::asksForLaunchReadiness(planner::SearchedText(lowered)); }
bool AgentPlanner::asksForClipboardSummary(QStringView lowered) { return planner::asksForClipboardSummary(planner::SearchedText(lowered)); }
bool AgentPlanner::asksToCopyLastAnswer(QStringView lowered) { return planner::asksToCopyLastAnswer(planner::SearchedText(lowered)); }
bool AgentPlanner::asksToSaveLastAnswer(QStringView lowered) { return planner::asksToSaveLastAnswer(planner::SearchedText(lowered)); }
bool AgentPlanner::asksToOpenNotes(QStringView lowered) { return planner::asksToOpenNotes(planner::SearchedText(lowered)); }
bool AgentPlanner::asksToReadNote(QStringView lowered) { return planner::asksToReadNote(planner::SearchedText(lowered)); }
bool AgentPlanner::asksToOpenNote(QStringView lowered) { return planner::asksToOpenNote(planner::SearchedText(lowered)); }
bool AgentPlanner::asksToListNotes(QStringView lowered) { return planner::asksToListNotes(planner::SearchedText(lowered)); }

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
    return cutAfterPrefix(text, lowered, phrase::focusPrefixes, PrefixEnd::any, true);
}

std::optional<QString> AgentPlanner::textToType(QStringView text, QStringView lowered)
{
    return cutAfterPrefix(text, lowered, phrase::typePrefixes, PrefixEnd::atWordEnd, false);
}

std::optional<QString> AgentPlanner::browserSearchQuery(QStringView text, QStringView lowered)
{
    return cutAfterPrefix(text, lowered, phrase::searchPrefixes, PrefixEnd::any, false);
}

std::optional<QString> AgentPlanner::shortcutToPress(QStringView lowered)
{
    return planner::shortcutToPress(planner::SearchedText(lowered));
}

std::optional<qint64> AgentPlanner::clickElementIndex(QStringView lowered)
{
    return planner::clickElementIndex(planner::SearchedText(lowered));
}

std::optional<AgentPlanner::BrowserCandidateIntent> AgentPlanner::browserCandidateOpenIntent(QStringView lowered)
{
    return planner::browserCandidateOpenIntent(planner::SearchedText(lowered));
}

AgentPlanner::RoutineDraft AgentPlanner::routineDraft(QStringView text, QStringView lowered)
{
    QString title;
    if (containsAny(lowered, phrase::websiteRoutine))
        title = u"Website routine"_s;
    else if (containsAny(lowered, phrase::researchRoutine))
        title = u"Research routine"_s;
    else if (containsAny(lowered, phrase::writingRoutine))
        title = u"Writing routine"_s;
    else
        title = u"Custom routine"_s;

    const QString trimmed = text::trimmed(text);
    QString prompt = trimmed;
    for (QStringView words : phrase::routineCommandWords)
        prompt = removeWholeWords(prompt, words);
    prompt = text::trimmed(prompt);
    if (prompt.isEmpty())
        prompt = trimmed;
    return {title, prompt};
}

} // namespace tavro
