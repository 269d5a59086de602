#pragma once

#include "services/AgentPlanner.h"

#include <QStringView>

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <span>

// The planner's phrase tables and the small text helpers its rules and phrase tests share.
// The rules, the spoken vocabulary and the phrase finder all read these tables, so a phrase
// added here is acted on, heard and found alike.
namespace tavro::planner {

namespace phrase {

// Tested against the whole request, attachment notes included.
inline constexpr QStringView highRisk[] = {
    u"send message",   u"send email",       u"publish",  u"post it",    u"submit application",
    u"apply for",      u"buy",              u"purchase", u"delete",     u"remove file",
    u"change account", u"account settings", u"share my", u"send money", u"payment",
};
inline constexpr QStringView externalAction[] = {
    u"open chrome", u"search for",  u"browser search", u"google search", u"open result",
    u"clipboard",   u"copied text", u"copy last",      u"copy your",     u"save last",
    u"save your",   u"open notes",  u"show notes",     u"focus ",        u"scroll ",
    u"publish",     u"send",        u"click",          u"type ",         u"press ",
};

inline constexpr QStringView screen[] = {
    u"look at my screen",   u"look at this screen", u"look at this",
    u"what is on my screen", u"what's on my screen", u"what do you see",
    u"analyze my screen",   u"analyze this screen", u"explain my screen",
    u"explain what is on my screen", u"read my screen", u"capture my screen",
};
inline constexpr QStringView screenWord[] = {u"screen"};
inline constexpr QStringView screenHelp[] = {u"help me", u"explain", u"see"};

inline constexpr QStringView computerControl[] = {
    u"computer control status", u"advanced computer use", u"computer use status", u"accessibility status",
    u"can you control my computer",
};
inline constexpr QStringView advancedComputerUse[] = {u"advanced", u"computer use"};

inline constexpr QStringView connectors[] = {u"mcp", u"connector", u"connectors"};

inline constexpr QStringView subagents[] = {
    u"subagent",         u"sub agent",       u"agent swarm", u"agent swap",   u"parallel agent",     u"delegate this",
    u"divide this task", u"split this task", u"long task",   u"complex task", u"faster with agents",
};

inline constexpr QStringView routines[] = {u"routine", u"scheduled automation", u"scheduled task"};
inline constexpr QStringView routineCreate[] = {u"create", u"add", u"schedule"};
// As said before "routine" ("create a routine"): the grammar without it heard such a request
// as "create routine ...", and made a routine of other words than typed.
inline constexpr QStringView routineCreateSaid[] = {u"create a", u"add a", u"schedule a"};
// A routine draft's title by its topic, and the command words its prompt leaves out.
inline constexpr QStringView websiteRoutine[] = {u"website"};
inline constexpr QStringView researchRoutine[] = {u"research"};
inline constexpr QStringView writingRoutine[] = {u"draft", u"write"};
inline constexpr QStringView routineCommandWords[] = {u"create routine", u"add routine", u"schedule"};

// "what app" counts only where no "s" follows it.
inline constexpr QStringView whatApp[] = {u"what app"};
inline constexpr QStringView activeApp[] = {u"active app", u"which app am i using"};
inline constexpr QStringView runningApps[] = {
    u"running apps", u"open apps", u"list apps", u"which apps are open", u"what apps",
};

inline constexpr QStringView diagnosticsExportTopics[] = {
    u"diagnostics", u"debug report", u"support report", u"bug report",
};
inline constexpr QStringView diagnosticsExportVerbs[] = {u"export", u"save", u"create", u"generate"};
inline constexpr QStringView diagnosticsFolderTopics[] = {u"diagnostics", u"debug report", u"support report"};
inline constexpr QStringView diagnosticsFolderVerbs[] = {u"open", u"show", u"find"};
inline constexpr QStringView diagnosticsFolderPlaces[] = {u"folder", u"directory", u"reports"};

inline constexpr QStringView readinessTopics[] = {
    u"launch readiness", u"beta readiness", u"readiness report", u"app health",
    u"health report",    u"is tavro ready", u"are we ready",
};
// Either kind of word makes a readiness topic a request: one said before it, one after.
inline constexpr QStringView readinessAsks[] = {u"show", u"check", u"review", u"what is", u"how is"};
inline constexpr QStringView readinessNouns[] = {u"status", u"report"};

inline constexpr QStringView clipboardTopics[] = {
    u"clipboard", u"copied text", u"copied content", u"what i copied", u"what's copied",
};
inline constexpr QStringView clipboardAsks[] = {u"summarize", u"explain", u"read", u"what is"};
inline constexpr QStringView clipboardNouns[] = {u"summary"};

inline constexpr QStringView replies[] = {
    u"last answer", u"last reply", u"last response", u"your answer", u"your reply", u"your response",
};
inline constexpr QStringView copyWord[] = {u"copy"};
inline constexpr QStringView copyTargets[] = {u"clipboard", u"pasteboard", u"copy "};
inline constexpr QStringView saveVerbs[] = {u"save", u"export"};
inline constexpr QStringView saveTargets[] = {u"note", u"file", u"markdown", u"save "};

inline constexpr QStringView notesFolderVerbs[] = {u"open", u"find"};
inline constexpr QStringView notesFolderTopics[] = {u"tavro notes", u"tavro agent notes", u"notes folder", u"my notes"};

inline constexpr QStringView noteWord[] = {u"note "};
inline constexpr QStringView readNoteVerbs[] = {u"read", u"summarize"};
inline constexpr QStringView showNote[] = {u"show note"};
inline constexpr QStringView inChat[] = {u"in chat"};
inline constexpr QStringView openNoteVerbs[] = {u"open", u"show"};

inline constexpr QStringView listNotesAsks[] = {u"list", u"show", u"what notes", u"recent notes"};
inline constexpr QStringView listNotesTopics[] = {
    u"tavro notes", u"tavro agent notes", u"saved notes", u"my notes", u"notes",
};

// Prefixes: the request starts with one, and what follows is the user's own words.
inline constexpr QStringView focusPrefixes[] = {u"focus app ", u"focus ", u"bring forward ", u"switch to "};
inline constexpr QStringView typePrefixes[] = {u"type this:", u"type this", u"type ", u"write this:", u"write this"};
inline constexpr QStringView searchPrefixes[] = {
    u"browser search for", u"google search for", u"search google for", u"search the web for",
};

inline constexpr QStringView scrollPrefix[] = {u"scroll "};
inline constexpr QStringView scrollDown[] = {u"scroll down"};
inline constexpr QStringView scrollUp[] = {u"scroll up"};
inline constexpr QStringView upWord[] = {u"up"};

inline constexpr QStringView browserInspect[] = {u"inspect browser", u"read browser", u"what can you see in browser"};
inline constexpr QStringView inspectVisible[] = {
    u"inspect ui", u"inspect visible", u"show visible elements", u"read ui elements", u"what can you click",
};

inline constexpr QStringView openWord[] = {u"open"};
inline constexpr QStringView browserCandidates[] = {u"result", u"link", u"page"};

inline constexpr QStringView saveResult[] = {u"save the result"};
inline constexpr QStringView draftMessage[] = {u"draft message", u"write a message", u"message for this"};
inline constexpr QStringView clickElement[] = {u"click element", u"click #"};

inline constexpr QStringView pressPrefix[] = {u"press "};
struct ShortcutRow {
    QStringView key;
    QStringView shortcut;
};
// Searched in order; the first key that stands in the text as the whole combination said
// there wins (see shortcutToPress). Each combination is written as this desktop writes it
// too (ctrl, control, with a space or a plus) beside the command forms.
inline constexpr ShortcutRow shortcuts[] = {
    {u"command l", u"ctrl+l"}, {u"cmd l", u"ctrl+l"}, {u"ctrl l", u"ctrl+l"}, {u"ctrl+l", u"ctrl+l"},
    {u"control l", u"ctrl+l"}, {u"control+l", u"ctrl+l"}, {u"command a", u"ctrl+a"}, {u"cmd a", u"ctrl+a"},
    {u"ctrl a", u"ctrl+a"}, {u"ctrl+a", u"ctrl+a"}, {u"control a", u"ctrl+a"}, {u"control+a", u"ctrl+a"},
    {u"command c", u"ctrl+c"}, {u"cmd c", u"ctrl+c"}, {u"ctrl c", u"ctrl+c"}, {u"ctrl+c", u"ctrl+c"},
    {u"control c", u"ctrl+c"}, {u"control+c", u"ctrl+c"}, {u"command v", u"ctrl+v"}, {u"cmd v", u"ctrl+v"},
    {u"ctrl v", u"ctrl+v"}, {u"ctrl+v", u"ctrl+v"}, {u"control v", u"ctrl+v"}, {u"control+v", u"ctrl+v"},
    {u"command s", u"ctrl+s"}, {u"cmd s", u"ctrl+s"}, {u"ctrl s", u"ctrl+s"}, {u"ctrl+s", u"ctrl+s"},
    {u"control s", u"ctrl+s"}, {u"control+s", u"ctrl+s"}, {u"command w", u"ctrl+w"}, {u"cmd w", u"ctrl+w"},
    {u"ctrl w", u"ctrl+w"}, {u"ctrl+w", u"ctrl+w"}, {u"control w", u"ctrl+w"}, {u"control+w", u"ctrl+w"},
    {u"press enter", u"return"}, {u"press return", u"return"}, {u"press escape", u"escape"}, {u"press tab", u"tab"},
};
// Key names that make a combination longer than a row's: one of them said with a row's key
// ("shift ctrl v", "ctrl v with shift") means a combination the row does not name.
inline constexpr QStringView modifierNames[] = {
    u"ctrl", u"control", u"cmd", u"command", u"alt", u"altgr", u"option", u"opt",
    u"shift", u"super", u"meta", u"win", u"windows", u"hyper", u"fn",
};
// The word that starts the next combination of a sequence ("ctrl c then ctrl v"), as the end
// of a sentence does.
inline constexpr QStringView nextCombination[] = {u"then"};
inline constexpr auto shortcutKeys = [] {
    std::array<QStringView, std::size(shortcuts)> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = shortcuts[i].key;
    return keys;
}();

inline constexpr QStringView linkedin[] = {u"linkedin"};
inline constexpr QStringView linkedinKinds[] = {u"post", u"publish", u"message"};

inline constexpr QStringView searchFor[] = {u"search for"};

inline constexpr QStringView openPrefix[] = {u"open "};
inline constexpr QStringView openChrome[] = {u"open chrome"};
// The names the "open ..." rule knows, each tested on its own, in this order.
inline constexpr QStringView videoSiteName[] = {u"youtube"};
inline constexpr QStringView chromeName[] = {u"chrome"};
inline constexpr QStringView searchEngineName[] = {u"google"};
inline constexpr QStringView browserName[] = {u"safari"};
inline constexpr QStringView openBrowser[] = {
    u"open the browser", u"open browser", u"open web browser", u"open the web browser",
};

inline constexpr QStringView createWebsite[] = {
    u"create a simple website", u"create a local website", u"build a website",
};

} // namespace phrase

using PhraseList = std::span<const QStringView>;

// Every table whose phrases the rules look for anywhere in a text, found all at once
// (see PhraseHits). Tables tested only as prefixes, the shortcut rows' keys (whole words
// only) and the routine draft's words are tested on their own.
inline constexpr PhraseList phraseTables[] = {
    phrase::highRisk,
    phrase::externalAction,
    phrase::screen,
    phrase::screenWord,
    phrase::screenHelp,
    phrase::computerControl,
    phrase::advancedComputerUse,
    phrase::connectors,
    phrase::subagents,
    phrase::routines,
    phrase::routineCreate,
    phrase::whatApp,
    phrase::activeApp,
    phrase::runningApps,
    phrase::diagnosticsExportTopics,
    phrase::diagnosticsExportVerbs,
    phrase::diagnosticsFolderTopics,
    phrase::diagnosticsFolderVerbs,
    phrase::diagnosticsFolderPlaces,
    phrase::readinessTopics,
    phrase::readinessAsks,
    phrase::readinessNouns,
    phrase::clipboardTopics,
    phrase::clipboardAsks,
    phrase::clipboardNouns,
    phrase::replies,
    phrase::copyWord,
    phrase::copyTargets,
    phrase::saveVerbs,
    phrase::saveTargets,
    phrase::notesFolderVerbs,
    phrase::notesFolderTopics,
    phrase::noteWord,
    phrase::readNoteVerbs,
    phrase::showNote,
    phrase::inChat,
    phrase::openNoteVerbs,
    phrase::listNotesAsks,
    phrase::listNotesTopics,
    phrase::scrollDown,
    phrase::scrollUp,
    phrase::upWord,
    phrase::browserInspect,
    phrase::inspectVisible,
    phrase::openWord,
    phrase::browserCandidates,
    phrase::saveResult,
    phrase::draftMessage,
    phrase::clickElement,
    phrase::linkedin,
    phrase::linkedinKinds,
    phrase::searchFor,
    phrase::openChrome,
    phrase::videoSiteName,
    phrase::chromeName,
    phrase::searchEngineName,
    phrase::browserName,
    phrase::openBrowser,
    phrase::createWebsite,
};
inline constexpr std::size_t tableCount = std::size(phraseTables);
// Where each table's phrases start in one numbering of all phrases.
inline constexpr auto phraseOffsets = [] {
    std::array<std::size_t, tableCount + 1> offsets{};
    for (std::size_t t = 0; t < tableCount; ++t)
        offsets[t + 1] = offsets[t] + phraseTables[t].size();
    return offsets;
}();
inline constexpr std::size_t phraseCount = phraseOffsets.back();

// The finder's alphabet is lower-case ASCII, and its states (at most one per character of
// all phrases) are numbered in 16 bits.
static_assert([] {
    std::size_t characters = 0;
    for (PhraseList table : phraseTables)
        for (QStringView p : table)
            for (qsizetype i = 0; i < p.size(); ++i, ++characters)
                if (p.utf16()[i] == 0 || p.utf16()[i] >= 128 || (p.utf16()[i] >= u'A' && p.utf16()[i] <= u'Z'))
                    return false;
    return characters < 0x7fff;
}());

consteval bool samePhrases(PhraseList a, PhraseList b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (qsizetype c = 0; c < a[i].size(); ++c)
            if (a[i].utf16()[c] != b[i].utf16()[c])
                return false;
    }
    return true;
}

// The position of a table in phraseTables, by its phrases (two tables alike are found
// alike); a table that is not there does not compile.
consteval std::size_t tableIndex(PhraseList table)
{
    for (std::size_t t = 0; t < tableCount; ++t)
        if (samePhrases(phraseTables[t], table))
            return t;
    throw "the table is not in phraseTables";
}

// Which phrases of phraseTables a text contains.
class PhraseHits {
public:
    // `table` and `phrase` are positions in phraseTables and in that table.
    void add(std::size_t table, std::size_t phrase)
    {
        m_tables.set(table);
        m_phrases.set(phraseOffsets[table] + phrase);
    }
    PhraseHits &operator|=(const PhraseHits &other)
    {
        m_tables |= other.m_tables;
        m_phrases |= other.m_phrases;
        return *this;
    }

    template <const auto &Table>
    bool any() const
    {
        constexpr std::size_t table = tableIndex(PhraseList(Table));
        return m_tables[table];
    }
    template <const auto &Table>
    bool has(std::size_t phrase) const
    {
        constexpr std::size_t table = tableIndex(PhraseList(Table));
        return m_phrases[phraseOffsets[table] + phrase];
    }

    bool operator==(const PhraseHits &) const = default;

private:
    std::bitset<tableCount> m_tables;
    std::bitset<phraseCount> m_phrases;
};

// Finds the phrases of every table in one pass over the lower-cased text (an automaton
// over all of them, built once), with the same answers as a substring search per phrase.
PhraseHits findPhrases(QStringView lowered);
using PhraseSearch = PhraseHits (*)(QStringView lowered);

// A lower-cased text and the table phrases it contains.
class SearchedText {
public:
    explicit SearchedText(QStringView lowered, PhraseSearch search = findPhrases)
        : m_lowered(lowered)
        , m_found(search(lowered))
    {
    }
    QStringView lowered() const { return m_lowered; }
    template <const auto &Table>
    bool containsAny() const
    {
        return m_found.any<Table>();
    }
    template <const auto &Table>
    bool contains(std::size_t phrase) const
    {
        return m_found.has<Table>(phrase);
    }
private:
    QStringView m_lowered;
    PhraseHits m_found;
};

// True when the text contains at least one phrase, anywhere, also inside a longer word.
bool containsAny(QStringView text, PhraseList phrases);
// True when the text starts with at least one of the phrases.
bool startsWithAny(QStringView text, PhraseList phrases);

// The phrase tests of AgentPlanner on a text already searched.
bool isHighRiskRequest(const SearchedText &t);
bool asksForExternalAction(const SearchedText &t);
bool asksToLookAtScreen(const SearchedText &t);
bool asksToExportDiagnostics(const SearchedText &t);
bool asksToOpenDiagnosticsFolder(const SearchedText &t);
bool asksForLaunchReadiness(const SearchedText &t);
bool asksForClipboardSummary(const SearchedText &t);
bool asksToCopyLastAnswer(const SearchedText &t);
bool asksToSaveLastAnswer(const SearchedText &t);
bool asksToOpenNotes(const SearchedText &t);
bool asksToReadNote(const SearchedText &t);
bool asksToOpenNote(const SearchedText &t);
bool asksToListNotes(const SearchedText &t);
std::optional<QString> shortcutToPress(const SearchedText &t);
std::optional<qint64> clickElementIndex(const SearchedText &t);
std::optional<AgentPlanner::BrowserCandidateIntent> browserCandidateOpenIntent(const SearchedText &t);

// AgentPlanner::plan with the phrases found by `search`: a reference search can stand in
// for findPhrases.
AgentTask plan(const QString &userText, const QString &attachmentNotes, SafetyMode safetyMode, PhraseSearch search);

// The code point that starts at / ends just before UTF-16 offset i; 0 outside the text.
char32_t codePointAt(QStringView text, qsizetype i);
char32_t codePointBefore(QStringView text, qsizetype i);

// A letter, a number or a combining mark (which belongs to the letter before it).
bool isWordCharacter(char32_t c);

} // namespace tavro::planner
