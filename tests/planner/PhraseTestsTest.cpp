/*
 * Pins down how AgentPlanner's static text readers answer, one table of inputs per group of
 * readers. The yes-or-no tests, the prefix extractors and the routine drafts are fed from
 * mixed-case text that the loops lower first, as the readers match lowered phrases. The remaining
 * readers take a number, a shortcut or a browser result out of the text, and an empty optional
 * means that the text asks for no such thing. Rows come in near pairs, one accepted and one
 * refused, so a change to a phrase shows up at its edge.
 */
#include "services/AgentPlanner.h"

#include "PlannerSupport.h"

#include "core/TextUtils.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using Test = bool (*)(QStringView);

// One row: the reader to call, the text as a person would write it, and the answer due. The name
// is there for the failure message, since a function pointer prints as nothing useful.
struct YesNo {
    const char *name;
    Test test;
    QString text;
    bool expected;
};

TEST(PhraseTests, YesOrNo)
{
    using P = AgentPlanner;
    // Some rows hold matches inside longer words: "buyer" counts as high risk just as "Buy" does,
    // and "reopen notes" as an external action just as "open notes" does. Others show that wording
    // is literal: "what's copied? explain" is a clipboard request with a straight apostrophe but
    // not with a curly one. For single notes the number matters, so "open note 3" passes while
    // "open note" and "open note3" do not, and "show note 2" turns from opening into reading once
    // "in chat" follows.
    const YesNo cases[] = {
        {"highRisk", P::isHighRiskRequest, u"Buy me a coffee machine"_s, true},
        {"highRisk", P::isHighRiskRequest, u"Delete the draft"_s, true},
        {"highRisk", P::isHighRiskRequest, u"who is the buyer?"_s, true},
        {"highRisk", P::isHighRiskRequest, u"the payment page"_s, true},
        {"highRisk", P::isHighRiskRequest, u"post a reply"_s, false},
        {"external", P::asksForExternalAction, u"open notes"_s, true},
        {"external", P::asksForExternalAction, u"reopen notes"_s, true},
        {"external", P::asksForExternalAction, u"please open the door"_s, false},
        {"external", P::asksForExternalAction, u"delete my file"_s, false},
        {"external", P::asksForExternalAction, u"send"_s, true},
        {"screen", P::asksToLookAtScreen, u"Can you see my screen?"_s, true},
        {"screen", P::asksToLookAtScreen, u"the screensaver looks odd, explain"_s, true},
        {"screen", P::asksToLookAtScreen, u"look at this"_s, true},
        {"screen", P::asksToLookAtScreen, u"a screen door"_s, false},
        {"exportDiagnostics", P::asksToExportDiagnostics, u"Export a bug report"_s, true},
        {"exportDiagnostics", P::asksToExportDiagnostics, u"open diagnostics"_s, false},
        {"diagnosticsFolder", P::asksToOpenDiagnosticsFolder, u"open the diagnostics reports"_s, true},
        {"diagnosticsFolder", P::asksToOpenDiagnosticsFolder, u"open diagnostics"_s, false},
        {"diagnosticsFolder", P::asksToOpenDiagnosticsFolder, u"find the bug report folder"_s, false},
        {"readiness", P::asksForLaunchReadiness, u"Check launch readiness"_s, true},
        {"readiness", P::asksForLaunchReadiness, u"are we ready?"_s, false},
        {"clipboard", P::asksForClipboardSummary, u"summarize my clipboard"_s, true},
        {"clipboard", P::asksForClipboardSummary, u"what's copied? explain"_s, true},
        {"clipboard", P::asksForClipboardSummary, u"What\u2019s copied? explain"_s, false},
        {"copyLast", P::asksToCopyLastAnswer, u"Copy your last answer to the clipboard"_s, true},
        {"copyLast", P::asksToCopyLastAnswer, u"copy your last reply"_s, true},
        {"copyLast", P::asksToCopyLastAnswer, u"put your last answer on the clipboard"_s, false},
        {"saveLast", P::asksToSaveLastAnswer, u"Save your last answer"_s, true},
        {"saveLast", P::asksToSaveLastAnswer, u"export your reply"_s, false},
        {"openNotes", P::asksToOpenNotes, u"open my notes"_s, true},
        {"openNotes", P::asksToOpenNotes, u"show my notes"_s, false},
        {"openNote", P::asksToOpenNote, u"Open note 3"_s, true},
        {"openNote", P::asksToOpenNote, u"open note"_s, false},
        {"openNote", P::asksToOpenNote, u"open note3"_s, false},
        {"openNote", P::asksToOpenNote, u"show note 2"_s, true},
        {"readNote", P::asksToReadNote, u"Read note 2 please"_s, true},
        {"readNote", P::asksToReadNote, u"show note 2 in chat"_s, true},
        {"readNote", P::asksToReadNote, u"show note 2"_s, false},
        {"readNote", P::asksToReadNote, u"read note two"_s, false},
        {"listNotes", P::asksToListNotes, u"List my notes"_s, true},
        {"listNotes", P::asksToListNotes, u"what notes do I have"_s, true},
        {"listNotes", P::asksToListNotes, u"show notes"_s, true},
        {"listNotes", P::asksToListNotes, u"list my files"_s, false},
    };
    // EXPECT rather than ASSERT, so one run reports each wrong row instead of stopping at the
    // first.
    for (const YesNo &c : cases)
        EXPECT_EQ(c.test(text::lowered(c.text)), c.expected) << c.name << ": " << c.text.toStdString();
}

TEST(PhraseTests, FirstNumber)
{
    // A number is a run of digits read as a whole or passed over as a whole. "note 07" gives 7,
    // and the hyphen in "a-5" is not taken as a minus sign. The largest signed 64-bit value still
    // reads, while twenty nines do not fit and the search goes on to the 3 behind them.
    const struct {
        QString text;
        std::optional<qint64> expected;
    } cases[] = {
        {u"note 07"_s, 7},
        {u"click element 3 then 4"_s, 3},
        {u"a-5"_s, 5},
        {u"note \u00bd"_s, std::nullopt},             // a fraction is numeric but not an ASCII digit
        {u"note \u0663"_s, std::nullopt},             // an Arabic-Indic digit
        {u"note 2\u00bd"_s, std::nullopt},            // one run "2½" that does not read
        {u"note 2\u00bd or 4"_s, 4},
        {u"99999999999999999999 then 3"_s, 3},       // beyond 64 bits: skipped
        {u"9223372036854775807"_s, std::numeric_limits<qint64>::max()},
        {u"no digits"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AgentPlanner::firstNumber(c.text), c.expected) << c.text.toStdString();
}

using Extractor = std::optional<QString> (*)(QStringView, QStringView);

TEST(PhraseTests, PrefixExtractors)
{
    using P = AgentPlanner;
    // The readers get the text twice, as written and lowered, because a prefix matches in either
    // case while the result keeps its capitals: "Switch to Visual Studio Code" gives "Visual
    // Studio Code". The longer prefix has to win, or "Focus app Safari" would give "app Safari". A
    // prefix with nothing but spaces behind it gives no result, and neither does one that is not
    // at the start, as in "please focus Safari". A closing "!" or "." is dropped from an app name,
    // but text to type keeps its comma in "Dear Sam,".
    const struct {
        const char *name;
        Extractor extract;
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {"focus", P::focusAppName, u"Focus app Safari"_s, u"Safari"_s},
        {"focus", P::focusAppName, u"focus Safari!"_s, u"Safari"_s},
        {"focus", P::focusAppName, u"focus Safari."_s, u"Safari"_s},
        {"focus", P::focusAppName, u"focus    "_s, std::nullopt},
        {"focus", P::focusAppName, u"Switch to Visual Studio Code"_s, u"Visual Studio Code"_s},
        {"focus", P::focusAppName, u"please focus Safari"_s, std::nullopt},
        {"type", P::textToType, u"Write this: Dear Sam,"_s, u"Dear Sam,"_s},
        {"type", P::textToType, u"write this"_s, std::nullopt},
        {"type", P::textToType, u"type this: hello"_s, u"hello"_s},
        {"type", P::textToType, u"Type this Hello World"_s, u"Hello World"_s},
        // A prefix that ends inside a word only fits where the word ends.
        {"type", P::textToType, u"type thistle"_s, u"thistle"_s},
        {"type", P::textToType, u"write thisbe a note"_s, std::nullopt},
        {"type", P::textToType, u"type this2"_s, u"this2"_s},
        {"type", P::textToType, u"type\u00a0hello"_s, std::nullopt},
        {"type", P::textToType, u"Type \u00c9cole"_s, u"\u00c9cole"_s},
        {"search", P::browserSearchQuery, u"Search the web for cheap flights   "_s, u"cheap flights"_s},
        {"search", P::browserSearchQuery, u"Google search for Qt 6"_s, u"Qt 6"_s},
        {"search", P::browserSearchQuery, u"search the web for"_s, std::nullopt},
        {"search", P::browserSearchQuery, u"please search the web for cats"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.extract(c.text, text::lowered(c.text)), c.expected) << c.name << ": " << c.text.toStdString();
}

TEST(PhraseTests, Shortcuts)
{
    // Results are in the action's own key names: "cmd w" becomes "ctrl+w" and "enter" becomes
    // "return". Whatever follows "then" is left out, so "press command a then command c" gives
    // "ctrl+a". A comma does not end the combination, so the shift after it still counts and
    // nothing is pressed.
    const struct {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {u"press cmd w"_s, u"ctrl+w"_s},
        {u"press enter"_s, u"return"_s},
        {u"Press Escape"_s, u"escape"_s},
        {u"press space"_s, std::nullopt},
        {u"please press enter"_s, std::nullopt},
        {u"press command a then command c"_s, u"ctrl+a"_s},
        {u"press tab and cmd l"_s, u"ctrl+l"_s}, // the table's order, not the text's
        // A sentence's end ends the combination, as "then" does; written only, as speech
        // has no full stop.
        {u"press ctrl c. alt tab after that"_s, u"ctrl+c"_s},
        {u"press ctrl c; shift too"_s, u"ctrl+c"_s},
        {u"press ctrl c, shift too"_s, std::nullopt},
        // This desktop's names, as a person here writes or says them.
        {u"press ctrl a"_s, u"ctrl+a"_s},
        {u"press ctrl+a"_s, u"ctrl+a"_s},
        {u"press Ctrl+V"_s, u"ctrl+v"_s},
        {u"press control c"_s, u"ctrl+c"_s},
        {u"press control+s"_s, u"ctrl+s"_s},
        {u"press ctrl w"_s, u"ctrl+w"_s},
        {u"press control l"_s, u"ctrl+l"_s},
        {u"press ctrl z"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AgentPlanner::shortcutToPress(text::lowered(c.text)), c.expected) << c.text.toStdString();
}

// Every combination the table names with command is named with ctrl and control too, in
// both writings, and gives the same shortcut.
TEST(PhraseTests, EveryCommandCombinationHasThisDesktopsForms)
{
    for (const QString &letter : {u"l"_s, u"a"_s, u"c"_s, u"v"_s, u"s"_s, u"w"_s}) {
        // The command form serves as the reference for the four other writings of the same letter.
        const auto command = AgentPlanner::shortcutToPress(u"press command "_s + letter);
        // Without this check a letter missing from the table would pass unnoticed, as two empty
        // results compare equal.
        ASSERT_TRUE(command.has_value()) << letter.toStdString();
        for (const QString &form : {u"ctrl "_s, u"ctrl+"_s, u"control "_s, u"control+"_s})
            EXPECT_EQ(AgentPlanner::shortcutToPress(u"press "_s + form + letter), command)
                << form.toStdString() << letter.toStdString();
    }
}

TEST(PhraseTests, ClickAndBrowserResults)
{
    EXPECT_EQ(AgentPlanner::clickElementIndex(u"click #12"), 12);
    // The phrase fits but holds no number, so there is no element to click.
    EXPECT_EQ(AgentPlanner::clickElementIndex(u"click element"), std::nullopt);
    EXPECT_EQ(AgentPlanner::clickElementIndex(u"click element 3 then 4"), 3);
    // A bare number is not enough; the request must say "element" or "#".
    EXPECT_EQ(AgentPlanner::clickElementIndex(u"click 3"), std::nullopt);

    using Intent = AgentPlanner::BrowserCandidateIntent;
    // Two levels of optional: an empty result means no request to open, while an Intent with an
    // empty first member means open, but no number was given. The extra parentheses keep the macro
    // from splitting the braces at their comma.
    EXPECT_EQ(AgentPlanner::browserCandidateOpenIntent(u"open result 2"), (Intent{2, std::nullopt}));
    // "first" is a word, not digits, so it is not read as 1.
    EXPECT_EQ(AgentPlanner::browserCandidateOpenIntent(u"open the first link"), (Intent{std::nullopt, std::nullopt}));
    // "open" is found inside "reopened" as well.
    EXPECT_EQ(AgentPlanner::browserCandidateOpenIntent(u"reopened the homepage 3"), (Intent{3, std::nullopt}));
    EXPECT_EQ(AgentPlanner::browserCandidateOpenIntent(u"show result 2"), std::nullopt);
}

TEST(PhraseTests, RoutineDrafts)
{
    // The title follows from a word in the text, such as "website", and falls back to "Custom
    // routine". The prompt is the text without its command words, trimmed at both ends. What stood
    // around them stays: the colon after "Add routine" remains, and taking "SCHEDULE" out of "then
    // SCHEDULE it" leaves two spaces. When nothing would be left, as with "Create routine", the
    // prompt is the whole text.
    const struct {
        QString text;
        QString title;
        QString prompt;
    } cases[] = {
        {u"Create routine"_s, u"Custom routine"_s, u"Create routine"_s},
        {u"Schedule a research routine"_s, u"Research routine"_s, u"a research routine"_s},
        // Only whole words go: "scheduled" keeps its text.
        {u"scheduled task to write posts"_s, u"Writing routine"_s, u"scheduled task to write posts"_s},
        {u"  Add routine: build my website weekly \n"_s, u"Website routine"_s, u": build my website weekly"_s},
        {u"CREATE ROUTINE draft news, then SCHEDULE it"_s, u"Writing routine"_s, u"draft news, then  it"_s},
        {u"add routines daily"_s, u"Custom routine"_s, u"add routines daily"_s},
    };
    for (const auto &c : cases) {
        // There is no empty result to check here, as a draft comes back even for text without a
        // command phrase, such as "add routines daily".
        const auto draft = AgentPlanner::routineDraft(c.text, text::lowered(c.text));
        EXPECT_EQ(draft.title, c.title) << c.text.toStdString();
        EXPECT_EQ(draft.prompt, c.prompt) << c.text.toStdString();
    }
}

} // namespace
