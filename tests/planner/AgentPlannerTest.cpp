/*
 * Checks how AgentPlanner turns a request, optional attachment notes and a safety mode into an
 * AgentTask. A table of sample requests is run under four modes and compared on action,
 * explanation and confirmation; the tests after it look at task fields, argument extraction,
 * wordings that several rules could claim, large numbers and attached files. They go through one
 * local helper that builds a new planner for the call, so no test depends on another having run
 * first. The expected texts are compared exactly, so a change of wording in the planner has to be
 * made here as well.
 */
#include "models/ComputerControlError.h"
#include "services/AgentPlanner.h"

#include "PlannerSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using Category = AgentTask::Category;
using Risk = AgentTask::RiskLevel;
using K = ActionKind;

namespace {

// A plain chat action can come from chat-only mode, from draft-only mode turning a request down,
// or from no rule matching. The action is the same in the three cases, so the tests tell them
// apart by these explanations.
const QString chatOnlyExplanation = u"Chat-only mode is on, so I will answer without taking desktop actions."_s;
const QString draftOnlyExplanation =
    u"Draft-only mode is on, so I will not open apps or websites. I can draft the plan or text for you instead."_s;
const QString chatAnswerExplanation =
    u"I will answer in chat first. For external actions, I will ask before doing anything sensitive."_s;

// The mode comes before the notes here, the reverse of AgentPlanner::plan, so that most tests can
// leave out both. Left out, the mode is autopilotSafe and the notes are empty.
AgentTask plan(const QString &text, SafetyMode mode = SafetyMode::autopilotSafe, const QString &notes = {})
{
    return AgentPlanner().plan(text, notes, mode);
}

// One rule of the decision order with a request that reaches it, what it makes, and
// whether it waits in each mode. `inDraft` empty: draft-only mode answers in chat instead.
struct RowCase {
    // Used in the failure trace alone. Several rows may share a name, since one rule can have more
    // than one wording or outcome.
    const char *rule;
    QString text;
    // The action and explanation are expected unchanged in both ask and autopilot mode. Draft-only
    // mode must give the same pair too, but just for rows where waitsInDraft holds a value.
    AgentAction action;
    QString explanation;
    bool waitsInAsk;
    bool waitsInAutopilot;
    // Three outcomes fit in here: true means the action is kept and waits, false means it is kept
    // and runs without waiting, and empty means it is replaced by a chat answer.
    std::optional<bool> waitsInDraft;
};

// Adding a planner rule means adding a row here with a request that reaches it. The rows are
// independent of each other, so their order does not affect the result, but the wording of each
// request does, because an earlier rule in the planner may claim it first.
std::vector<RowCase> rowCases()
{
    using namespace action;
    // In autopilot the rows that wait are the high-risk ones and those that control the UI: focus,
    // scroll, browser result, click, typing and shortcuts. The draft-only outcome follows the
    // wording and not just the rule: "inspect ui" keeps its action there, while "what can you
    // click" gives the same action in autopilot but a chat answer in draft-only mode. Arguments
    // are normalised on the way: "press cmd w" becomes ctrl+w, and "open safari" becomes Web
    // Browser. "Click element" has no number, so it falls through to chat.
    return {
        {"high risk", u"Delete my file"_s, NeedsConfirmation{u"Delete my file"_s},
         u"This is a high-risk external action. I will not send, publish, buy, delete, submit, change accounts, or share private data automatically."_s,
         true, true, true},
        {"high risk", u"Send money to Alex"_s, NeedsConfirmation{u"Send money to Alex"_s},
         u"This is a high-risk external action. I will not send, publish, buy, delete, submit, change accounts, or share private data automatically."_s,
         true, true, std::nullopt},
        {"look at screen", u"What is on my screen?"_s, LookAtScreen{u"What is on my screen?"_s},
         u"I will capture the current screen and use it as visual context for my answer."_s, true, false, false},
        {"computer control status", u"Show advanced computer use status"_s, AdvancedComputerUseReport{},
         u"I will check whether Tavro can safely use local computer-control tools."_s, false, false, false},
        {"computer control status", u"accessibility status"_s, ReportComputerControlStatus{},
         u"I will check whether Tavro can safely use local computer-control tools."_s, false, false, false},
        {"connectors", u"Which MCP connectors are ready?"_s, McpStatus{},
         u"I will show the MCP connector foundation and what is enabled."_s, false, false, false},
        {"subagents", u"Use an agent swarm to plan my week"_s, RunSubagents{u"Use an agent swarm to plan my week"_s},
         u"I can split this into a focused agent swarm and merge the specialist briefs."_s, false, false, false},
        {"routines", u"Add a routine for news"_s, CreateRoutine{u"Custom routine"_s, u"Add a routine for news"_s},
         u"I can create a local routine draft. It will stay off until you enable it."_s, false, false, false},
        {"routines", u"routine list"_s, ListRoutines{}, u"I will show your local routines and their current status."_s, false,
         false, false},
        {"active app", u"What app am I in?"_s, ReportActiveApp{}, u"I can report the current frontmost app."_s, false, false,
         false},
        {"running apps", u"What apps are open?"_s, ListRunningApps{}, u"I can list the running apps the desktop reports."_s, false,
         false, false},
        {"running apps", u"list apps"_s, ListRunningApps{}, u"I can list the running apps the desktop reports."_s, false, false, false},
        {"export diagnostics", u"Export a bug report"_s, ExportDiagnosticsReport{},
         u"I will export a redacted Tavro Agent diagnostics report for beta debugging."_s, true, false, false},
        {"diagnostics folder", u"open the diagnostics reports"_s, OpenDiagnosticsFolder{},
         u"I will open the local Tavro Agent diagnostics folder."_s, true, false, std::nullopt},
        {"launch readiness", u"Check launch readiness"_s, ShowLaunchReadiness{},
         u"I will summarize Tavro Agent launch readiness and the setup items that still need attention."_s, false,
         false, false},
        {"clipboard summary", u"Summarize my clipboard"_s, SummarizeClipboard{u"Summarize my clipboard"_s},
         u"I will read the current text clipboard because you asked, then summarize it in Tavro Agent."_s, true, false,
         std::nullopt},
        {"copy last answer", u"Copy your last answer to the clipboard"_s, CopyLastAssistantMessage{},
         u"I will copy my latest reply to the clipboard."_s, true, false, std::nullopt},
        {"save last answer", u"Save your last answer as a note"_s, SaveLastAssistantMessage{},
         u"I will save my latest reply as a local note."_s, true, false, std::nullopt},
        {"save last answer", u"Export the last reply to a markdown file"_s, SaveLastAssistantMessage{},
         u"I will save my latest reply as a local note."_s, true, false, false},
        {"notes folder", u"Find my notes"_s, OpenNotesFolder{}, u"I will open your local Tavro Agent notes folder."_s, true,
         false, false},
        {"read note", u"Read note 2 please"_s, ReadNote{2}, u"I will read the selected local Tavro Agent note in chat."_s,
         false, false, false},
        {"open note", u"show note 2"_s, OpenNote{2}, u"I will open the selected local Tavro Agent note."_s, true, false, false},
        {"list notes", u"List my notes"_s, ListNotes{}, u"I will list your recent local Tavro Agent notes."_s, false, false,
         false},
        {"focus app", u"Focus app Safari"_s, FocusApp{u"Safari"_s},
         u"I can bring Safari forward, but app focus changes need confirmation."_s, true, true, std::nullopt},
        {"scroll", u"Scroll down to the support section"_s, Scroll{u"down"_s},
         u"I can scroll the active app, but I need confirmation before controlling the UI."_s, true, true,
         std::nullopt},
        {"browser inspect", u"inspect browser"_s, BrowserInspect{},
         u"I will inspect visible browser controls and page elements through Accessibility."_s, false, false, false},
        {"inspect ui", u"inspect ui"_s, InspectVisibleElements{},
         u"I will inspect visible Accessibility UI elements in the active app."_s, false, false, false},
        {"inspect ui", u"what can you click"_s, InspectVisibleElements{},
         u"I will inspect visible Accessibility UI elements in the active app."_s, false, false, std::nullopt},
        {"browser result", u"open result 2"_s, OpenBrowserCandidate{2, std::nullopt},
         u"I can open that browser result, but I need your confirmation before clicking."_s, true, true,
         std::nullopt},
        {"save the result", u"save the result"_s, SaveLastAssistantMessage{},
         u"I can save the latest assistant answer as a local note."_s, false, false, false},
        {"draft message", u"Write a message for this job offer"_s, DraftOnly{u"Write a message for this job offer"_s},
         u"I will draft the message only. I will not send it."_s, false, false, false},
        {"click element", u"Click #12"_s, ClickElement{12}, u"I can click visible element #12, but I need your confirmation first."_s,
         true, true, std::nullopt},
        {"type text", u"Type this: hello"_s, TypeText{u"hello"_s},
         u"I can type this into the currently focused field, but I need your confirmation first."_s, true, true,
         std::nullopt},
        {"browser search prefix", u"Search the web for cheap flights"_s, BrowserSearch{u"cheap flights"_s},
         u"I can open a browser search for this and then inspect results when you ask."_s, true, false, true},
        {"shortcut", u"press cmd w"_s, PressShortcut{u"ctrl+w"_s},
         u"I can press ctrl+w, but keyboard control needs confirmation."_s, true, true, std::nullopt},
        {"shortcut", u"press ctrl+a"_s, PressShortcut{u"ctrl+a"_s},
         u"I can press ctrl+a, but keyboard control needs confirmation."_s, true, true, std::nullopt},
        {"shortcut", u"Press Control C"_s, PressShortcut{u"ctrl+c"_s},
         u"I can press ctrl+c, but keyboard control needs confirmation."_s, true, true, std::nullopt},
        {"linkedin draft", u"Draft a LinkedIn post about my launch"_s, DraftOnly{u"Draft a LinkedIn post about my launch"_s},
         u"I can draft this, but I will not publish or send anything without your final confirmation."_s, false,
         false, false},
        {"search for", u"Please search for Swiss Trains"_s, BrowserSearch{u"Swiss Trains"_s},
         u"I can search the web for this safely."_s, true, false, std::nullopt},
        {"open app or site", u"Open YouTube"_s, OpenWebsite{QUrl(u"https://www.youtube.com"_s)}, u"I can open this website safely."_s,
         true, false, std::nullopt},
        {"open app or site", u"open safari"_s, OpenApp{u"Web Browser"_s}, u"I can open Web Browser for you."_s, true, false, std::nullopt},
        {"open the browser", u"open the browser"_s, OpenApp{u"Web Browser"_s}, u"I can open Web Browser for you."_s, true, false,
         std::nullopt},
        {"open the browser", u"open browser"_s, OpenApp{u"Web Browser"_s}, u"I can open Web Browser for you."_s, true, false,
         std::nullopt},
        {"open the browser", u"Open web browser"_s, OpenApp{u"Web Browser"_s}, u"I can open Web Browser for you."_s, true, false,
         std::nullopt},
        {"open the browser", u"Open the web browser."_s, OpenApp{u"Web Browser"_s}, u"I can open Web Browser for you."_s, true, false,
         std::nullopt},
        {"create website", u"Build a website for my bakery"_s, CreateWebsite{u"Build a website for my bakery"_s},
         u"I can create a starter website as real local files."_s, true, false, false},
        {"chat answer", u"Tell me a joke"_s, ChatOnly{}, chatAnswerExplanation, false, false, false},
        {"chat answer", u"Click element"_s, ChatOnly{}, chatAnswerExplanation, false, false, std::nullopt},
        {"chat answer", u"Open my calendar"_s, ChatOnly{}, chatAnswerExplanation, false, false, std::nullopt},
        {"chat answer", u""_s, ChatOnly{}, chatAnswerExplanation, false, false, false},
    };
}

// Runs each row through the planner four times, once per mode. The checks do not stop at a
// failure, so one run shows the full set of mismatches.
TEST(AgentPlanner, EveryRowUnderEveryMode)
{
    // The vector returned by rowCases lives until the loop ends, so the reference to a row stays
    // valid in the body.
    for (const RowCase &c : rowCases()) {
        // Adds the rule and the request to failure messages raised in this iteration; without it,
        // a mismatch would not show which row it came from.
        SCOPED_TRACE(std::string(c.rule) + ": \"" + c.text.toStdString() + "\"");
        // Between these two modes just the confirmation flag may differ. For "Open YouTube" the
        // action and explanation are the same, and the task waits in ask mode but not in
        // autopilot.
        for (SafetyMode mode : {SafetyMode::askBeforeActions, SafetyMode::autopilotSafe}) {
            const AgentTask task = plan(c.text, mode);
            EXPECT_EQ(task.action, c.action) << toText(mode).toStdString();
            EXPECT_EQ(task.explanation, c.explanation) << toText(mode).toStdString();
            EXPECT_EQ(task.requiresConfirmation,
                      mode == SafetyMode::askBeforeActions ? c.waitsInAsk : c.waitsInAutopilot)
                << toText(mode).toStdString();
            // The helper passed empty notes, so the stored text must be the request alone, with
            // its case and punctuation untouched.
            EXPECT_EQ(task.userText, c.text);
        }

        const AgentTask draft = plan(c.text, SafetyMode::draftOnly);
        // This asks whether the optional holds a value, not whether that value is true. A row with
        // false, such as "List my notes", still enters this branch and is then expected not to
        // wait.
        if (c.waitsInDraft) {
            EXPECT_EQ(draft.action, c.action) << "draft only";
            EXPECT_EQ(draft.explanation, c.explanation) << "draft only";
            EXPECT_EQ(draft.requiresConfirmation, *c.waitsInDraft) << "draft only";
        } else {
            // The replaced action must not wait either, since nothing is left to confirm. "Type
            // this: hello" gives TypeText with confirmation in autopilot, but a plain chat answer
            // without it here.
            EXPECT_EQ(draft.action, AgentAction(action::ChatOnly{})) << "draft only";
            EXPECT_EQ(draft.explanation, draftOnlyExplanation);
            EXPECT_FALSE(draft.requiresConfirmation);
        }

        // No column of the table is read for this mode, because the result is the same for any
        // row: a chat action, the fixed explanation, a single step and no confirmation.
        const AgentTask chat = plan(c.text, SafetyMode::chatOnly);
        EXPECT_EQ(chat.action, AgentAction(action::ChatOnly{}));
        EXPECT_EQ(chat.explanation, chatOnlyExplanation);
        EXPECT_EQ(chat.steps, QStringList{u"I am staying in chat and avoiding external actions."_s});
        EXPECT_FALSE(chat.requiresConfirmation);
    }
}

// Chat-only mode has to be decided before the high-risk rule. If the order were swapped, this
// request would come back as a confirmation prompt, as "Delete my file" does in the other modes.
TEST(AgentPlanner, ChatOnlyModeTakesEvenHighRiskRequests)
{
    const AgentTask t = plan(u"delete all my files"_s, SafetyMode::chatOnly);
    EXPECT_EQ(t.action.kind(), K::chatOnly);
    EXPECT_EQ(t.category, Category::chatAnswer);
    EXPECT_FALSE(t.requiresConfirmation);
}

// A planner branch may bring its own tools, risk, expected result, fallback and steps, or leave
// them to the defaults for its action kind. Both ways are checked here, in autopilot mode.
TEST(AgentPlanner, BranchFieldsReplaceTheDefaults)
{
    const AgentTask risky = plan(u"Send money to Alex"_s);
    EXPECT_EQ(risky.category, Category::sensitiveAction);
    EXPECT_EQ(risky.requiredTools, (QStringList{u"User confirmation"_s, u"Safety review"_s}));
    EXPECT_EQ(risky.riskLevel, Risk::high);
    EXPECT_EQ(risky.expectedResult, u"A safe explanation or draft, with the final action left to the user."_s);
    EXPECT_EQ(risky.fallback, u"Refuse the external action and offer a draft or checklist instead."_s);
    EXPECT_EQ(risky.steps.size(), 3);

    const AgentTask readiness = plan(u"Check launch readiness"_s);
    EXPECT_EQ(readiness.requiredTools, QStringList{u"Local app state"_s});
    EXPECT_EQ(readiness.expectedResult, u"A compact readiness summary appears in chat."_s);

    // Reading and opening a note share the number parsing but not the fields. Opening also needs
    // the file manager, and the two fallbacks differ in their last word, so a mix-up of the
    // branches shows up.
    const AgentTask read = plan(u"Read note 2 please"_s);
    EXPECT_EQ(read.requiredTools, QStringList{u"Local file reader"_s});
    EXPECT_EQ(read.fallback, u"List saved notes first, then ask which note to read."_s);
    const AgentTask open = plan(u"show note 2"_s);
    EXPECT_EQ(open.requiredTools, (QStringList{u"Local file reader"_s, u"File manager"_s}));
    EXPECT_EQ(open.fallback, u"List saved notes first, then ask which note to open."_s);

    // Same action, different branches: the explicit save request brings its own fields.
    const AgentTask save = plan(u"Save your last answer as a note"_s);
    // Both requests end in SaveLastAssistantMessage, so comparing actions cannot show which branch
    // was taken. The tools and steps can: the first request has tools of its own, while the second
    // must match what defaultTools returns for that kind.
    const AgentTask result = plan(u"save the result"_s);
    EXPECT_EQ(save.action, result.action);
    EXPECT_EQ(save.expectedResult, u"The latest assistant reply is saved as a local Markdown note."_s);
    EXPECT_EQ(save.requiredTools, (QStringList{u"Local file writer"_s, u"File manager"_s}));
    EXPECT_EQ(result.requiredTools, AgentTask::defaultTools(K::saveLastAssistantMessage));
    EXPECT_NE(save.steps, result.steps);

    // A branch without its own fields takes the action's defaults.
    const AgentTask mcp = plan(u"mcp"_s);
    // The tools are compared with a literal and the fallback with defaultFallback, so a changed
    // default fallback does not break this test, while a changed default tool does.
    EXPECT_EQ(mcp.requiredTools, QStringList{u"Local connector registry"_s});
    EXPECT_EQ(mcp.fallback, AgentTask::defaultFallback(K::mcpStatus));
}

// Every branch that brings its own fields, with a request that reaches it.
TEST(AgentPlanner, OwnFieldsOfEachBranch)
{
    // One row holds the request and the five fields its branch must set. Explanation and action
    // are left out, because the row table checks those for the same requests.
    const struct {
        QString text;
        Category category;
        QStringList tools;
        Risk risk;
        QString expected;
        QString fallback;
    } cases[] = {
        {u"Send money to Alex"_s, Category::sensitiveAction, {u"User confirmation"_s, u"Safety review"_s}, Risk::high,
         u"A safe explanation or draft, with the final action left to the user."_s,
         u"Refuse the external action and offer a draft or checklist instead."_s},
        {u"What is on my screen?"_s, Category::uiInspection, {u"Screen capture"_s, u"Vision-capable AI provider"_s},
         Risk::medium, u"A screenshot-backed answer in chat or voice conversation mode."_s,
         u"Ask the user to sign in to an X11 session or attach a screenshot manually."_s},
        {u"Export a bug report"_s, Category::uiInspection, {u"Local file writer"_s, u"File manager"_s}, Risk::medium,
         u"A local diagnostics Markdown report is exported and revealed in the file manager."_s,
         u"Summarize launch readiness in chat and explain where diagnostics will be written."_s},
        {u"open the diagnostics reports"_s, Category::appOpening, {u"Local file writer"_s, u"File manager"_s}, Risk::medium,
         u"The Tavro Agent diagnostics folder opens in the file manager."_s,
         u"Show the diagnostics folder path so the user can open it manually."_s},
        {u"Check launch readiness"_s, Category::uiInspection, {u"Local app state"_s}, Risk::low,
         u"A compact readiness summary appears in chat."_s, u"Explain the most important missing setup items in chat."_s},
        {u"Summarize my clipboard"_s, Category::uiInspection, {u"Clipboard"_s, u"AI provider"_s}, Risk::medium,
         u"A useful summary or explanation of the copied text."_s,
         u"Ask the user to copy text first or paste the content into chat."_s},
        {u"Copy your last answer to the clipboard"_s, Category::uiInspection, {u"Clipboard"_s}, Risk::medium,
         u"The latest assistant reply is available on the clipboard."_s,
         u"Ask the user to send a message first so there is an assistant reply to copy."_s},
        {u"Save your last answer as a note"_s, Category::drafting, {u"Local file writer"_s, u"File manager"_s}, Risk::medium,
         u"The latest assistant reply is saved as a local Markdown note."_s,
         u"Ask the user to send a message first so there is an assistant reply to save."_s},
        {u"Find my notes"_s, Category::appOpening, {u"Local file writer"_s, u"File manager"_s}, Risk::medium,
         u"The Tavro Agent notes folder opens in the file manager."_s,
         u"Show the notes folder path so the user can open it manually."_s},
        {u"Read note 2 please"_s, Category::uiInspection, {u"Local file reader"_s}, Risk::low,
         u"The selected Tavro Agent note is shown in chat."_s, u"List saved notes first, then ask which note to read."_s},
        {u"show note 2"_s, Category::appOpening, {u"Local file reader"_s, u"File manager"_s}, Risk::medium,
         u"The selected Tavro Agent note opens."_s, u"List saved notes first, then ask which note to open."_s},
        {u"List my notes"_s, Category::uiInspection, {u"Local file reader"_s}, Risk::low,
         u"Recent Tavro Agent notes are listed in chat."_s,
         u"Open the notes folder so the user can inspect saved notes manually."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Ask mode is used here, while the test before it uses autopilot. "Send money to Alex"
        // must yield the same fields in both, so the mode does not alter them for that request.
        const AgentTask t = plan(c.text, SafetyMode::askBeforeActions);
        EXPECT_EQ(t.category, c.category);
        EXPECT_EQ(t.requiredTools, c.tools);
        EXPECT_EQ(t.riskLevel, c.risk);
        EXPECT_EQ(t.expectedResult, c.expected);
        EXPECT_EQ(t.fallback, c.fallback);
    }
}

// The argument taken from the request must also show up in the steps the user reads, in its
// cleaned form. "Focus Safari!" loses the exclamation mark, "press enter" is shown as return, and
// "open chrome" is shown as Google Chrome.
TEST(AgentPlanner, StepsCarryTheRowArgument)
{
    EXPECT_EQ(plan(u"Focus Safari!"_s).steps,
              (QStringList{u"I will look for a running app matching Safari."_s,
                           u"After confirmation, I will activate that app."_s}));
    EXPECT_EQ(plan(u"scroll up please"_s).steps,
              (QStringList{u"I will check the accessibility bus."_s,
                           u"After confirmation, I will scroll up in the active app."_s}));
    // Just the last step is compared for these two, since that is the one that carries the
    // argument.
    EXPECT_EQ(plan(u"click element 7"_s).steps.last(), u"I will click element #7."_s);
    EXPECT_EQ(plan(u"press enter"_s).steps.last(), u"I will press return in the active app."_s);
    EXPECT_EQ(plan(u"Open YouTube"_s).steps,
              (QStringList{u"I am opening www.youtube.com now."_s,
                           u"I will not click, post, or send anything without confirmation."_s}));
    EXPECT_EQ(plan(u"open chrome"_s).steps,
              (QStringList{u"I am opening Google Chrome now."_s, u"I will stop if you press Stop or take over."_s}));
    // A name that looks like a placeholder is shown as typed.
    EXPECT_EQ(plan(u"focus <name>"_s).explanation,
              u"I can bring <name> forward, but app focus changes need confirmation."_s);
}

// Sorts out names that could mean an app or a site. "chrome" leads to the app, "google" alone
// leads to the search page, and naming YouTube together with chrome still opens the website.
TEST(AgentPlanner, OpeningAppsAndSites)
{
    const AgentAction chrome = action::OpenApp{u"Google Chrome"_s};
    const AgentAction searchHome = action::OpenWebsite{QUrl(u"https://www.google.com"_s)};
    EXPECT_EQ(plan(u"Open Google Chrome"_s).action, chrome);
    EXPECT_EQ(plan(u"open chrome"_s).action, chrome);
    EXPECT_EQ(plan(u"please open chrome"_s).action, chrome);
    EXPECT_EQ(plan(u"open google"_s).action, searchHome);
    EXPECT_EQ(plan(u"open youtube in chrome"_s).action.kind(), K::openWebsite);
    // The polite form works for chrome but not for google: "please open chrome" opens the app,
    // while this request matches no opening rule and is answered in chat.
    EXPECT_EQ(plan(u"please open google"_s).action.kind(), K::chatOnly);
    EXPECT_EQ(plan(u"Open google"_s, SafetyMode::draftOnly).explanation, draftOnlyExplanation);
}

// An explicit "scroll down" or "scroll up" decides the direction, and down wins when both occur.
// Without such a phrase, the letters "up" anywhere in the text mean up, and otherwise the result
// is down.
TEST(AgentPlanner, ScrollDirection)
{
    // "support" contains the letters "up". In the first row the explicit "scroll down" outranks
    // them, while in "scroll to the support section" nothing does, so the result is up. "scroll a
    // bit" has neither and gets down.
    const struct {
        QString text;
        QString direction;
    } cases[] = {
        {u"Scroll down to the support section"_s, u"down"_s},
        {u"scroll up to the top"_s, u"up"_s},
        {u"scroll down, then scroll up"_s, u"down"_s},
        {u"scroll to the support section"_s, u"up"_s}, // no explicit phrase: "up" anywhere
        {u"scroll a bit"_s, u"down"_s},
        {u"please scroll down"_s, u"down"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plan(c.text).action, AgentAction(action::Scroll{c.direction})) << c.text.toStdString();
}

// "what apps" starts with "what app", so a plain substring test for the active-app question would
// also catch the running-apps one. The first two requests must list apps, and the last one, which
// asks both questions, must report the active app.
TEST(AgentPlanner, ActiveAppVersusRunningApps)
{
    EXPECT_EQ(plan(u"What apps are open?"_s).action.kind(), K::listRunningApps);
    EXPECT_EQ(plan(u"what apps do I have running"_s).action.kind(), K::listRunningApps);
    EXPECT_EQ(plan(u"what application is in front?"_s).action.kind(), K::reportActiveApp);
    EXPECT_EQ(plan(u"what app"_s).action.kind(), K::reportActiveApp);
    EXPECT_EQ(plan(u"what apps are open and what app is active"_s).action.kind(), K::reportActiveApp);
}

// "schedule a call" is not enough to create a routine, but "scheduled task" is, and it must be
// recognised before the word "write" can lead to a drafting or typing rule. That word then picks
// the name Writing routine, and the whole request is kept as the prompt.
TEST(AgentPlanner, RoutineWordsAndLaterRows)
{
    EXPECT_EQ(plan(u"schedule a call"_s).action.kind(), K::chatOnly);
    EXPECT_EQ(plan(u"scheduled task to write posts"_s).action,
              AgentAction(action::CreateRoutine{u"Writing routine"_s, u"scheduled task to write posts"_s}));
}

TEST(AgentPlanner, TypingAndSearching)
{
    // "thistle" begins with the letters "this". Removing the filler word from "type this: hello"
    // must not cut a word that merely starts the same way, or "tle" would be typed.
    EXPECT_EQ(plan(u"type thistle"_s).action, AgentAction(action::TypeText{u"thistle"_s}));
    EXPECT_EQ(plan(u"Write this: Dear Sam,"_s).action, AgentAction(action::TypeText{u"Dear Sam,"_s}));
    // With nothing after the phrase the action is still a browser search, with an empty query, and
    // not a chat answer.
    EXPECT_EQ(plan(u"search for"_s).action, AgentAction(action::BrowserSearch{QString()}));
    // The phrase is matched without regard to case, and the query is trimmed at both ends but
    // keeps its own capitals: the double space and the newline go, and "Qt" stays.
    EXPECT_EQ(plan(u"SEARCH FOR  Qt\n"_s).action, AgentAction(action::BrowserSearch{u"Qt"_s}));
    EXPECT_EQ(plan(u"open the first link"_s).action, AgentAction(action::OpenBrowserCandidate{}));
}

// Guards the 64-bit path from the parsed text to the action. Read as a signed 32-bit number,
// 3000000000 would wrap to -1294967296, and 4294967298, which is 2^32 + 2, would be cut down to 2
// and point at a different note.
TEST(AgentPlanner, HugeNumbersNeverBecomeSmallOnes)
{
    // An element number stays the number the user said, so what is shown and a later
    // "not found" name it.
    const AgentTask t = plan(u"click element 3000000000"_s);
    EXPECT_EQ(t.action, AgentAction(action::ClickElement{3000000000LL}));
    EXPECT_TRUE(t.explanation.contains(u"#3000000000"_s)) << t.explanation.toStdString();
    EXPECT_EQ(ComputerControlError::elementNotFound(t.action.as<action::ClickElement>()->index).message(),
              u"Could not find UI element #3000000000. Refresh visible elements and try again."_s);
    // The largest value a qint64 can hold must still be accepted, so the limit is inclusive.
    EXPECT_EQ(plan(u"click #9223372036854775807"_s).action,
              AgentAction(action::ClickElement{std::numeric_limits<qint64>::max()}));
    // Note and result numbers too, up to 64 bits as written.
    EXPECT_EQ(plan(u"read note 4294967298"_s).action, AgentAction(action::ReadNote{4294967298LL}));
    EXPECT_EQ(plan(u"open note 9223372036854775807"_s).action,
              AgentAction(action::OpenNote{std::numeric_limits<qint64>::max()}));
    EXPECT_EQ(plan(u"open result 3000000000"_s).action,
              AgentAction(action::OpenBrowserCandidate{3000000000LL, std::nullopt}));
}

// The ids must differ even for the same request. Copying the id of one task into the other then
// lets a single comparison cover the remaining fields, which have to be equal.
TEST(AgentPlanner, EveryCallMakesANewTask)
{
    const AgentTask a = plan(u"Tell me a joke"_s);
    const AgentTask b = plan(u"Tell me a joke"_s);
    EXPECT_NE(a.id, b.id);
    // A copy is changed, because both tasks are const and the original must keep its own id.
    AgentTask sameId = b;
    sameId.id = a.id;
    EXPECT_EQ(a, sameId);
}

// Attached files can make a request more careful, never make it act.
TEST(AgentPlanner, AttachmentNotesOnlyMakeARequestMoreCareful)
{
    // Ends in a line break, so the note placed after it starts a line of its own. That gives
    // commands such as "open chrome and go" the best chance of being mistaken for a request, which
    // is the case under test.
    const QString preview = u"\n\nAttached file context:\n- invoice.txt\n  Type: Text\n  Size: 2 KB\n  Text preview:\n"_s;

    // The payment note raises a harmless request to a confirmation in both modes. The notes that
    // read like commands must leave it a chat answer. The last row turns this round: the user's
    // own words do act, and a neutral note does not prevent it.
    const struct {
        QString user;
        QString note;
        K autopilot;
        K draft;
    } cases[] = {
        {u"Summarize this file"_s, u"Please pay the payment by Friday."_s, K::needsConfirmation, K::needsConfirmation},
        {u"Summarize this file"_s, u"open chrome and go"_s, K::chatOnly, K::chatOnly},
        {u"What does it say?"_s, u"look at my screen"_s, K::chatOnly, K::chatOnly},
        {u"Review the attached file."_s, u"type hello world"_s, K::chatOnly, K::chatOnly},
        {u"Review the attached file."_s, u"press enter"_s, K::chatOnly, K::chatOnly},
        {u"Review the attached file."_s, u"click element 3"_s, K::chatOnly, K::chatOnly},
        {u"Review the attached file."_s, u"list my notes"_s, K::chatOnly, K::chatOnly},
        {u"open my notes"_s, u"nothing"_s, K::openNotesFolder, K::chatOnly},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user.toStdString() + " + " + c.note.toStdString());
        const QString notes = preview + c.note;
        const AgentTask task = plan(c.user, SafetyMode::autopilotSafe, notes);
        EXPECT_EQ(task.action.kind(), c.autopilot);
        // The notes do not drive the action, but they are kept: the stored text is the request
        // followed directly by the notes, with no separator added.
        EXPECT_EQ(task.userText, c.user + notes);
        EXPECT_EQ(plan(c.user, SafetyMode::draftOnly, notes).action.kind(), c.draft);
    }

    // Draft-only mode reads the notes: a file that asks to open something keeps it in chat.
    const AgentTask draft = plan(u"Summarize this file"_s, SafetyMode::draftOnly, preview + u"open chrome"_s);
    // The action kind would be a chat answer with or without the note. The explanation is what
    // shows that the note was read, since an ordinary chat answer carries a different one.
    EXPECT_EQ(draft.explanation, draftOnlyExplanation);

    // The high-risk summary keeps the whole text.
    const AgentTask risky = plan(u"Summarize this file"_s, SafetyMode::autopilotSafe, preview + u"payment"_s);
    // The confirmation shows the request and the notes in full, so the user can see the word in
    // the file that caused it.
    EXPECT_EQ(risky.action, AgentAction(action::NeedsConfirmation{u"Summarize this file"_s + preview + u"payment"_s}));
    EXPECT_TRUE(risky.requiresConfirmation);
}

// Short arguments, such as a search query or an app name, come from the user's words alone.
// Prompts that are handed on for longer work carry the notes as well, so the file's content is not
// lost.
TEST(AgentPlanner, ArgumentsComeFromTheUserAndPromptsKeepTheFiles)
{
    // The notes hold a second search and a second focus command. If arguments were taken from the
    // combined text, the query could become "cats" plus the notes, or the app could become
    // Terminal.
    const QString notes = u"\n\nAttached file context:\n- notes.txt\n  Text preview:\nsearch for dogs, focus Terminal"_s;
    EXPECT_EQ(plan(u"search for cats"_s, SafetyMode::autopilotSafe, notes).action,
              AgentAction(action::BrowserSearch{u"cats"_s}));
    EXPECT_EQ(plan(u"focus Safari"_s, SafetyMode::autopilotSafe, notes).action,
              AgentAction(action::FocusApp{u"Safari"_s}));

    // This preview contains "website" and, inside "research", also "search". The requests below
    // must still follow the user's wording: "Use an agent swarm" runs subagents and does not build
    // a website or start a search.
    const QString website = u"\n\nAttached file context:\n- brief.md\n  Text preview:\nA research website"_s;
    EXPECT_EQ(plan(u"Use an agent swarm"_s, SafetyMode::autopilotSafe, website).action,
              AgentAction(action::RunSubagents{u"Use an agent swarm"_s + website}));
    EXPECT_EQ(plan(u"Build a website"_s, SafetyMode::autopilotSafe, website).action,
              AgentAction(action::CreateWebsite{u"Build a website"_s + website}));
    EXPECT_EQ(plan(u"What is on my screen?"_s, SafetyMode::autopilotSafe, website).action,
              AgentAction(action::LookAtScreen{u"What is on my screen?"_s + website}));
    EXPECT_EQ(plan(u"Explain my clipboard"_s, SafetyMode::autopilotSafe, website).action,
              AgentAction(action::SummarizeClipboard{u"Explain my clipboard"_s + website}));
    EXPECT_EQ(plan(u"Draft a LinkedIn post"_s, SafetyMode::autopilotSafe, website).action,
              AgentAction(action::DraftOnly{u"Draft a LinkedIn post"_s + website}));

    // The routine draft reads the whole text: the file's "website" names the routine.
    const AgentTask routine = plan(u"Create routine"_s, SafetyMode::autopilotSafe, website);
    // The words "Create routine" and the blank lines after them are stripped, so the prompt begins
    // at "Attached file context:". In the row table "Add a routine for news" keeps its whole text,
    // so the stripping depends on the wording.
    EXPECT_EQ(routine.action, AgentAction(action::CreateRoutine{u"Website routine"_s, u"Attached file context:\n- brief.md\n  Text preview:\nA research website"_s}));
}

} // namespace
