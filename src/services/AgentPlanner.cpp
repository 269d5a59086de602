/*
 * Turns a chat request into an AgentTask by matching phrases, without running anything itself. The
 * request is lower-cased and searched once, then passed through an ordered list of rules; the
 * first that answers gives a branch, an action and perhaps an argument. The branch picks a table
 * row with the wording, the confirmation rule and the task fields, and makeTask joins both into
 * the task. When no rule answers, the plan is a chat answer. The rules share only the read-only
 * Request, so their order alone settles a request that fits several.
 */
#include "services/AgentPlanner.h"
#include "services/AgentPlannerText.h"

#include "core/TextUtils.h"

#include <QUrl>

#include <array>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

namespace phrase = planner::phrase;
using Category = AgentTask::Category;
using Risk = AgentTask::RiskLevel;

// The branches a plan can take. Each has one row of texts, confirmation and fields below.
enum class Branch {
    // The values index branchTable(), so the order here and the order of its rows must stay the
    // same. The order in which requests are matched is that of the rules array, which is separate.
    chatOnlyMode,
    draftOnlyMode,
    highRisk,
    lookAtScreen,
    computerControlStatus,
    connectorStatus,
    subagents,
    createRoutine,
    listRoutines,
    activeApp,
    runningApps,
    exportDiagnostics,
    openDiagnosticsFolder,
    launchReadiness,
    clipboardSummary,
    copyLastAnswer,
    saveLastAnswer,
    openNotesFolder,
    readNote,
    openNote,
    listNotes,
    focusApp,
    scroll,
    browserInspect,
    inspectVisible,
    openBrowserCandidate,
    saveResult,
    draftMessage,
    clickElement,
    typeText,
    browserSearch,
    pressShortcut,
    linkedinDraft,
    searchFor,
    openWebsite,
    openApp,
    createWebsite,
    chatAnswer,
    // Sizes the table and has no row of its own, so it has to stay last.
    count_,
};

// How a row's waiting depends on the safety mode. In draft-only mode, for example, openWebsite
// (askOrDraftElseDefault) waits, while createWebsite (askModeElseDefault) is left to the task's
// default.
enum class Confirm {
    byDefault,            // only a high default risk waits
    always,               // waits in every mode
    never,                // never waits
    askMode,              // waits in "Ask before actions"
    askModeElseDefault,   // waits in "Ask before actions", otherwise by default
    askOrDraftElseDefault // waits in "Ask before actions" and "Draft only", otherwise by default
};

// What is fixed about a branch. The part that changes with the request comes from the Decision,
// whose argument is put into the explanation and the steps.
struct BranchRow {
    // Repeats the row's own index so that makeTask can assert that table and enum still agree.
    Branch branch;
    Confirm confirm;
    QString explanation;
    QStringList steps;
    // The row's argument in its texts: "<name>", "<direction>", "<n>", "<shortcut>", "<host>".
    QString placeholder;
    // Left empty in rows that set no fields of their own; the other rows fill all five through
    // fields().
    AgentTask::Overrides overrides;
};

// The values are matched to the members of Overrides by position, so the order in the braces must
// follow that struct. Expected and fallback are both strings, and swapping them would still
// compile.
AgentTask::Overrides fields(Category category, QStringList tools, Risk risk, QString expected, QString fallback)
{
    return {category, std::move(tools), risk, std::move(expected), std::move(fallback)};
}

// The table is built on the first call and then kept, so the returned reference stays good for
// later calls.
const std::array<BranchRow, size_t(Branch::count_)> &branchTable()
{
    using B = Branch;
    using C = Category;
    using R = Risk;
    // Rows stand in the order of Branch. A surplus row does not compile, but a missing one does:
    // the rows after it move up and the last slot is left default-made, which only the assertion
    // in makeTask notices.
    static const std::array<BranchRow, size_t(Branch::count_)> table{{
        {B::chatOnlyMode, Confirm::byDefault,
         u"Chat-only mode is on, so I will answer without taking desktop actions."_s,
         {u"I am staying in chat and avoiding external actions."_s}, {}, {}},
        {B::draftOnlyMode, Confirm::byDefault,
         u"Draft-only mode is on, so I will not open apps or websites. I can draft the plan or text for you instead."_s,
         {u"I am keeping this inside Tavro Agent and avoiding external actions."_s}, {}, {}},
        {B::highRisk, Confirm::always,
         u"This is a high-risk external action. I will not send, publish, buy, delete, submit, change accounts, or share private data automatically."_s,
         {u"I will explain the safe way to handle it."_s, u"I can draft text or a checklist for your review."_s,
          u"The final external action stays under your direct control."_s},
         {},
         fields(C::sensitiveAction, {u"User confirmation"_s, u"Safety review"_s}, R::high,
                u"A safe explanation or draft, with the final action left to the user."_s,
                u"Refuse the external action and offer a draft or checklist instead."_s)},
        {B::lookAtScreen, Confirm::askMode,
         u"I will capture the current screen and use it as visual context for my answer."_s,
         {u"I am capturing the current screen."_s, u"I am attaching the screenshot to this chat."_s,
          u"I will explain what I can see and suggest the next safe step."_s},
         {},
         fields(C::uiInspection, {u"Screen capture"_s, u"Vision-capable AI provider"_s}, R::medium,
                u"A screenshot-backed answer in chat or voice conversation mode."_s,
                u"Ask the user to sign in to an X11 session or attach a screenshot manually."_s)},
        {B::computerControlStatus, Confirm::byDefault,
         u"I will check whether Tavro can safely use local computer-control tools."_s,
         {u"I am checking the accessibility bus."_s, u"I am checking the active app."_s,
          u"I am checking available safe computer-use capabilities."_s},
         {}, {}},
        {B::connectorStatus, Confirm::byDefault, u"I will show the MCP connector foundation and what is enabled."_s,
         {u"I am reading local connector settings."_s, u"I will not connect to external tools without permission."_s},
         {}, {}},
        {B::subagents, Confirm::byDefault,
         u"I can split this into a focused agent swarm and merge the specialist briefs."_s,
         {u"I am choosing the right specialist agents for this request."_s,
          u"Each agent will work on a focused part of the task."_s,
          u"I will merge the results into one safe next-step plan."_s},
         {}, {}},
        {B::createRoutine, Confirm::byDefault,
         u"I can create a local routine draft. It will stay off until you enable it."_s,
         {u"I am saving the routine locally."_s, u"It will require confirmation before running."_s,
          u"You can enable or run it from the Agents tab."_s},
         {}, {}},
        {B::listRoutines, Confirm::byDefault, u"I will show your local routines and their current status."_s,
         {u"I am reading local routine settings."_s}, {}, {}},
        {B::activeApp, Confirm::byDefault, u"I can report the current frontmost app."_s,
         {u"I am reading the active app name."_s}, {}, {}},
        {B::runningApps, Confirm::byDefault, u"I can list the running apps the desktop reports."_s,
         {u"I am reading the local running app list."_s}, {}, {}},
        {B::exportDiagnostics, Confirm::askMode,
         u"I will export a redacted Tavro Agent diagnostics report for beta debugging."_s,
         {u"I am checking current launch readiness and app state."_s,
          u"I am writing a redacted diagnostics report to Documents."_s,
          u"I will reveal the report in the file manager."_s},
         {},
         fields(C::uiInspection, {u"Local file writer"_s, u"File manager"_s}, R::medium,
                u"A local diagnostics Markdown report is exported and revealed in the file manager."_s,
                u"Summarize launch readiness in chat and explain where diagnostics will be written."_s)},
        {B::openDiagnosticsFolder, Confirm::askMode, u"I will open the local Tavro Agent diagnostics folder."_s,
         {u"I am checking the local diagnostics folder."_s, u"I will create it if it does not exist yet."_s,
          u"I will open it in the file manager."_s},
         {},
         fields(C::appOpening, {u"Local file writer"_s, u"File manager"_s}, R::medium,
                u"The Tavro Agent diagnostics folder opens in the file manager."_s,
                u"Show the diagnostics folder path so the user can open it manually."_s)},
        {B::launchReadiness, Confirm::never,
         u"I will summarize Tavro Agent launch readiness and the setup items that still need attention."_s,
         {u"I am checking provider, permissions, voice, safety, and background readiness."_s,
          u"I will summarize what is ready and what still needs work."_s,
          u"I can export a diagnostics report if you want to share the state."_s},
         {},
         fields(C::uiInspection, {u"Local app state"_s}, R::low, u"A compact readiness summary appears in chat."_s,
                u"Explain the most important missing setup items in chat."_s)},
        {B::clipboardSummary, Confirm::askMode,
         u"I will read the current text clipboard because you asked, then summarize it in Tavro Agent."_s,
         {u"I am reading the current clipboard text."_s, u"I will not monitor future clipboard changes."_s,
          u"I will summarize or explain the copied text in chat."_s},
         {},
         fields(C::uiInspection, {u"Clipboard"_s, u"AI provider"_s}, R::medium,
                u"A useful summary or explanation of the copied text."_s,
                u"Ask the user to copy text first or paste the content into chat."_s)},
        {B::copyLastAnswer, Confirm::askMode, u"I will copy my latest reply to the clipboard."_s,
         {u"I am finding the latest Tavro Agent reply."_s, u"I am writing that reply to the clipboard."_s,
          u"You can paste it anywhere."_s},
         {},
         fields(C::uiInspection, {u"Clipboard"_s}, R::medium,
                u"The latest assistant reply is available on the clipboard."_s,
                u"Ask the user to send a message first so there is an assistant reply to copy."_s)},
        {B::saveLastAnswer, Confirm::askMode, u"I will save my latest reply as a local note."_s,
         {u"I am finding the latest Tavro Agent reply."_s, u"I am saving it as a Markdown note in Documents."_s,
          u"I will open the notes folder so you can find it."_s},
         {},
         fields(C::drafting, {u"Local file writer"_s, u"File manager"_s}, R::medium,
                u"The latest assistant reply is saved as a local Markdown note."_s,
                u"Ask the user to send a message first so there is an assistant reply to save."_s)},
        {B::openNotesFolder, Confirm::askMode, u"I will open your local Tavro Agent notes folder."_s,
         {u"I am checking the local notes folder."_s, u"I will create it if it does not exist yet."_s,
          u"I will open it in the file manager."_s},
         {},
         fields(C::appOpening, {u"Local file writer"_s, u"File manager"_s}, R::medium,
                u"The Tavro Agent notes folder opens in the file manager."_s,
                u"Show the notes folder path so the user can open it manually."_s)},
        {B::readNote, Confirm::never, u"I will read the selected local Tavro Agent note in chat."_s,
         {u"I am matching your note number against the recent notes list."_s,
          u"I will read that saved note locally."_s, u"I will show the note text in Tavro Agent."_s},
         {},
         fields(C::uiInspection, {u"Local file reader"_s}, R::low, u"The selected Tavro Agent note is shown in chat."_s,
                u"List saved notes first, then ask which note to read."_s)},
        {B::openNote, Confirm::askMode, u"I will open the selected local Tavro Agent note."_s,
         {u"I am matching your note number against the recent notes list."_s,
          u"I will open that note in the default Markdown editor."_s, u"I will not edit the note."_s},
         {},
         fields(C::appOpening, {u"Local file reader"_s, u"File manager"_s}, R::medium,
                u"The selected Tavro Agent note opens."_s, u"List saved notes first, then ask which note to open."_s)},
        {B::listNotes, Confirm::never, u"I will list your recent local Tavro Agent notes."_s,
         {u"I am checking the local notes folder."_s, u"I will list recent note files with paths."_s,
          u"I will not read note contents unless you ask later."_s},
         {},
         fields(C::uiInspection, {u"Local file reader"_s}, R::low, u"Recent Tavro Agent notes are listed in chat."_s,
                u"Open the notes folder so the user can inspect saved notes manually."_s)},
        {B::focusApp, Confirm::always, u"I can bring <name> forward, but app focus changes need confirmation."_s,
         {u"I will look for a running app matching <name>."_s, u"After confirmation, I will activate that app."_s},
         u"<name>"_s, {}},
        {B::scroll, Confirm::always,
         u"I can scroll the active app, but I need confirmation before controlling the UI."_s,
         {u"I will check the accessibility bus."_s,
          u"After confirmation, I will scroll <direction> in the active app."_s},
         u"<direction>"_s, {}},
        {B::browserInspect, Confirm::byDefault,
         u"I will inspect visible browser controls and page elements through Accessibility."_s,
         {u"I am checking the accessibility bus."_s, u"I am reading visible browser UI elements."_s,
          u"I will show numbered targets you can confirm later."_s},
         {}, {}},
        {B::inspectVisible, Confirm::byDefault, u"I will inspect visible Accessibility UI elements in the active app."_s,
         {u"I am checking the accessibility bus."_s, u"I am reading visible buttons, links, fields, and menu items."_s,
          u"I will list clickable candidates by number."_s},
         {}, {}},
        {B::openBrowserCandidate, Confirm::always,
         u"I can open that browser result, but I need your confirmation before clicking."_s,
         {u"I will use the latest labeled browser results."_s,
          u"After you confirm, you will have two seconds to focus the browser."_s,
          u"I will open the matching result."_s},
         {}, {}},
        {B::saveResult, Confirm::byDefault, u"I can save the latest assistant answer as a local note."_s,
         {u"I will use the latest assistant reply."_s, u"I will save it to the local Tavro Agent notes folder."_s,
          u"I will not upload it anywhere."_s},
         {}, {}},
        {B::draftMessage, Confirm::byDefault, u"I will draft the message only. I will not send it."_s,
         {u"I am preparing a draft in chat."_s, u"You can edit it before using it anywhere."_s}, {}, {}},
        {B::clickElement, Confirm::always, u"I can click visible element #<n>, but I need your confirmation first."_s,
         {u"I will use the latest inspected UI element list."_s,
          u"After you confirm, you will have two seconds to focus the target app."_s, u"I will click element #<n>."_s},
         u"<n>"_s, {}},
        {B::typeText, Confirm::always,
         u"I can type this into the currently focused field, but I need your confirmation first."_s,
         {u"I will check the accessibility bus."_s,
          u"After you confirm, you will have three seconds to click the target text field."_s,
          u"I will type into the focused field."_s, u"I will stop immediately if you press Stop."_s},
         {}, {}},
        {B::browserSearch, Confirm::askOrDraftElseDefault,
         u"I can open a browser search for this and then inspect results when you ask."_s,
         {u"I am opening the search page."_s, u"I can inspect visible results next."_s,
          u"I will not click or submit anything without confirmation."_s},
         {}, {}},
        {B::pressShortcut, Confirm::always, u"I can press <shortcut>, but keyboard control needs confirmation."_s,
         {u"I will check the accessibility bus."_s,
          u"After you confirm, you will have two seconds to focus the target app."_s,
          u"I will press <shortcut> in the active app."_s},
         u"<shortcut>"_s, {}},
        {B::linkedinDraft, Confirm::byDefault,
         u"I can draft this, but I will not publish or send anything without your final confirmation."_s,
         {u"I am preparing a safe draft first."_s, u"I will keep the final action under your control."_s}, {}, {}},
        {B::searchFor, Confirm::askOrDraftElseDefault, u"I can search the web for this safely."_s,
         {u"I am opening a Google search."_s, u"I can inspect visible results after the page loads."_s,
          u"I will ask before clicking a result."_s},
         {}, {}},
        {B::openWebsite, Confirm::askOrDraftElseDefault, u"I can open this website safely."_s,
         {u"I am opening <host> now."_s, u"I will not click, post, or send anything without confirmation."_s},
         u"<host>"_s, {}},
        {B::openApp, Confirm::askOrDraftElseDefault, u"I can open <name> for you."_s,
         {u"I am opening <name> now."_s, u"I will stop if you press Stop or take over."_s}, u"<name>"_s, {}},
        {B::createWebsite, Confirm::askModeElseDefault, u"I can create a starter website as real local files."_s,
         {u"I am creating a website folder in Documents."_s, u"I am writing the HTML, CSS, and README files."_s,
          u"I will open the folder and preview file so you can inspect them."_s},
         {}, {}},
        {B::chatAnswer, Confirm::byDefault,
         u"I will answer in chat first. For external actions, I will ask before doing anything sensitive."_s,
         {u"I am thinking through the safest answer."_s}, {}, {}},
    }};
    return table;
}

// Returns whether the row itself asks for a wait in this mode. The two ask-mode rules share one
// result, and so do byDefault and never, so within each pair the names differ only in what they
// tell the reader.
bool asksForConfirmation(Confirm rule, SafetyMode mode)
{
    switch (rule) {
    case Confirm::always:
        return true;
    case Confirm::askMode:
    case Confirm::askModeElseDefault:
        return mode == SafetyMode::askBeforeActions;
    // Draft-only mode is included because its own rule stops only what asksForExternalAction
    // recognises; a request that it lets through can still reach a search or open row.
    case Confirm::askOrDraftElseDefault:
        return mode == SafetyMode::askBeforeActions || mode == SafetyMode::draftOnly;
    case Confirm::byDefault:
    case Confirm::never:
        // The task's own rule still makes a high default risk wait; no row relies on it.
        return false;
    }
    // Reached only by a value outside the enum; it gives the function a result on every path.
    return false;
}

// The request in its two readings: the whole text (user's words and attachment notes)
// and the user's own words, each also lower-cased with the table phrases found in it.
struct Request {
    QString whole;
    // A reference, as is the user's reading below: the searched texts are locals of planner::plan
    // and have to outlive the Request. Both refer to the same object when there are no attachment
    // notes.
    const planner::SearchedText &wholeLowered;
    QString user;
    const planner::SearchedText &userLowered;
    // Read by the first two rules to choose a branch and by makeTask to settle the confirmation.
    SafetyMode mode;
};

// What a rule hands back. The branch chooses the words shown to the user and the action what is to
// be done, so two rules may share an action under different branches, as saveLastAnswer and
// saveResult do.
struct Decision {
    Branch branch;
    AgentAction action;
    // Has no effect in a row without a placeholder.
    QString argument; // fills the row's placeholder
};

// "what app" asks for the active app, but not as the start of "what apps".
bool asksForActiveApp(const planner::SearchedText &t)
{
    if (t.containsAny<phrase::whatApp>()) {
        const QStringView lowered = t.lowered();
        // Only the first phrase of the table is looked for here. Another phrase added to it would
        // pass the test above without being found by this loop.
        const QStringView whatApp = phrase::whatApp[0];
        // Each occurrence is tried, since a plural may come before a singular. In "what apps" the
        // letter after the match is s, so the search goes on from the next position; "what app is
        // this" has a space there and counts.
        for (qsizetype at = lowered.indexOf(whatApp); at >= 0; at = lowered.indexOf(whatApp, at + 1)) {
            const qsizetype after = at + whatApp.size();
            // The length is tested first, so a request that ends with the phrase counts and
            // nothing is read past the end.
            if (after >= lowered.size() || lowered[after] != u's')
                return true;
        }
    }
    // Also reached when only plurals were found, so another active-app phrase in the same request
    // can still match.
    return t.containsAny<phrase::activeApp>();
}

// The video site and the search engine whose home pages row "open ..." offers.
const QString videoSiteHome = u"https://www.youtube.com"_s;
// Also the page that openWebsiteDecision falls back to.
const QString searchEngineHome = u"https://www.google.com"_s;

std::optional<Decision> openWebsiteDecision(const QString &urlString)
{
    QUrl url(urlString, QUrl::StrictMode);
    // An address that does not parse strictly or has no scheme is replaced as a whole, so the
    // action and the host shown below still name the same page.
    if (!url.isValid() || url.scheme().isEmpty())
        url = QUrl(searchEngineHome);
    // A valid address can lack a host, as a file address may; the text as given is shown then.
    const QString host = url.host().isEmpty() ? urlString : url.host();
    return Decision{Branch::openWebsite, action::OpenWebsite{url}, host};
}

// The name serves twice, as the target of the action and as the text that replaces the
// placeholder, so the user reads the same name that the action carries.
std::optional<Decision> openAppDecision(const QString &appName)
{
    return Decision{Branch::openApp, action::OpenApp{appName}, appName};
}

using Rule = std::optional<Decision> (*)(const Request &);

// Lets a rule return its decision in one expression. Rules whose row has no placeholder leave the
// argument out.
std::optional<Decision> decide(Branch branch, AgentAction action, QString argument = {})
{
    return Decision{branch, std::move(action), std::move(argument)};
}

// The decision order: the first rule that gives a decision wins. Only the draft-only
// and high-risk rules read the attachment notes; every other rule reads the user's words.
constexpr Rule rules[] = {
    [](const Request &r) -> std::optional<Decision> {
        // Comes first and looks at the mode alone, so in chat-only mode no later rule runs, not
        // even the high-risk one.
        if (r.mode != SafetyMode::chatOnly)
            return std::nullopt;
        return decide(Branch::chatOnlyMode, action::ChatOnly{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Stands before the high-risk rule, so in draft-only mode a request that fits both gets
        // the draft-only answer. Requests that ask for nothing external go on to the rules below.
        if (r.mode != SafetyMode::draftOnly || !planner::asksForExternalAction(r.wholeLowered))
            return std::nullopt;
        return decide(Branch::draftOnlyMode, action::ChatOnly{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Stands before the rules that act, so a risky request that also contains a harmless
        // phrase, such as one for a search, is held here. Reading the notes as well means that a
        // risky attachment is enough to hold it.
        if (!planner::isHighRiskRequest(r.wholeLowered))
            return std::nullopt;
        return decide(Branch::highRisk, action::NeedsConfirmation{r.whole});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Matched on the user's words only, so a file that mentions the screen does not cause a
        // capture. The action still carries the whole text, because the answer may need the
        // attachments.
        if (!planner::asksToLookAtScreen(r.userLowered))
            return std::nullopt;
        return decide(Branch::lookAtScreen, action::LookAtScreen{r.whole});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The broad phrases open this rule and the advanced ones only choose the report. An
        // advanced phrase alone, without a broad one, does not match here.
        if (!r.userLowered.containsAny<phrase::computerControl>())
            return std::nullopt;
        if (r.userLowered.containsAny<phrase::advancedComputerUse>())
            return decide(Branch::computerControlStatus, action::AdvancedComputerUseReport{});
        return decide(Branch::computerControlStatus, action::ReportComputerControlStatus{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Asks only about status: whatever else the request says about connectors, the action
        // carries none of its text.
        if (!r.userLowered.containsAny<phrase::connectors>())
            return std::nullopt;
        return decide(Branch::connectorStatus, action::McpStatus{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The whole text goes into the action, so the attachment notes reach the agents along with
        // the user's words.
        if (!r.userLowered.containsAny<phrase::subagents>())
            return std::nullopt;
        return decide(Branch::subagents, action::RunSubagents{r.whole});
    },
    [](const Request &r) -> std::optional<Decision> {
        if (!r.userLowered.containsAny<phrase::routines>())
            return std::nullopt;
        // A create phrase counts only next to a routine phrase. A request that mentions routines
        // without one is answered with the list, so nothing is stored on a vague mention.
        if (!r.userLowered.containsAny<phrase::routineCreate>())
            return decide(Branch::listRoutines, action::ListRoutines{});
        // The draft carries the request on, so it keeps the whole text.
        auto draft = AgentPlanner::routineDraft(r.whole, r.wholeLowered.lowered());
        return decide(Branch::createRoutine, action::CreateRoutine{draft.title, draft.prompt});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Comes before the running-apps rule, which is why the plural has to be turned away in
        // asksForActiveApp: "what apps are running" must get past this point.
        if (!asksForActiveApp(r.userLowered))
            return std::nullopt;
        return decide(Branch::activeApp, action::ReportActiveApp{});
    },
    [](const Request &r) -> std::optional<Decision> {
        if (!r.userLowered.containsAny<phrase::runningApps>())
            return std::nullopt;
        return decide(Branch::runningApps, action::ListRunningApps{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The diagnostics rules run from the narrow to the general: export, then folder, then
        // readiness. A request that fits several gets the first of them.
        if (!planner::asksToExportDiagnostics(r.userLowered))
            return std::nullopt;
        return decide(Branch::exportDiagnostics, action::ExportDiagnosticsReport{});
    },
    [](const Request &r) -> std::optional<Decision> {
        if (!planner::asksToOpenDiagnosticsFolder(r.userLowered))
            return std::nullopt;
        return decide(Branch::openDiagnosticsFolder, action::OpenDiagnosticsFolder{});
    },
    [](const Request &r) -> std::optional<Decision> {
        if (!planner::asksForLaunchReadiness(r.userLowered))
            return std::nullopt;
        return decide(Branch::launchReadiness, action::ShowLaunchReadiness{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The action takes the request and not the clipboard's text; planning does not read the
        // clipboard.
        if (!planner::asksForClipboardSummary(r.userLowered))
            return std::nullopt;
        return decide(Branch::clipboardSummary, action::SummarizeClipboard{r.whole});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Carries no text, since planning sees only the request and knows nothing of earlier
        // replies.
        if (!planner::asksToCopyLastAnswer(r.userLowered))
            return std::nullopt;
        return decide(Branch::copyLastAnswer, action::CopyLastAssistantMessage{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Tried well before the saveResult rule, which gives the same action. A request that fits
        // both therefore gets this row, which waits in "Ask before actions".
        if (!planner::asksToSaveLastAnswer(r.userLowered))
            return std::nullopt;
        return decide(Branch::saveLastAnswer, action::SaveLastAssistantMessage{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The folder is tried before single notes, so a request that fits both opens the folder.
        if (!planner::asksToOpenNotes(r.userLowered))
            return std::nullopt;
        return decide(Branch::openNotesFolder, action::OpenNotesFolder{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The note predicate alone decides the branch. The number is looked up afterwards and goes
        // into the action as firstNumber returns it, with no check against the notes that exist.
        if (!planner::asksToReadNote(r.userLowered))
            return std::nullopt;
        return decide(Branch::readNote, action::ReadNote{AgentPlanner::firstNumber(r.userLowered.lowered())});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Reading in chat is tried first, so a request that fits both is read rather than opened.
        // The two rows differ in their waiting as well: reading sets none, opening waits in "Ask
        // before actions".
        if (!planner::asksToOpenNote(r.userLowered))
            return std::nullopt;
        return decide(Branch::openNote, action::OpenNote{AgentPlanner::firstNumber(r.userLowered.lowered())});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The last of the note rules, so it sees only requests that the folder, read and open
        // rules have declined.
        if (!planner::asksToListNotes(r.userLowered))
            return std::nullopt;
        return decide(Branch::listNotes, action::ListNotes{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The name comes from the user's words, passed together with their own lower-cased form.
        // Both arguments must be of the same reading; the whole text beside the user's lowered
        // text would not correspond.
        const auto name = AgentPlanner::focusAppName(r.user, r.userLowered.lowered());
        if (!name)
            return std::nullopt;
        return decide(Branch::focusApp, action::FocusApp{*name}, *name);
    },
    [](const Request &r) -> std::optional<Decision> {
        const planner::SearchedText &t = r.userLowered;
        // Three ways lead in: a scroll prefix at the start, or an explicit down or up phrase
        // anywhere. A request that only has the prefix gets its direction from the last case
        // below, which is down unless an up word is found.
        if (!planner::startsWithAny(t.lowered(), phrase::scrollPrefix) && !t.containsAny<phrase::scrollDown>()
            && !t.containsAny<phrase::scrollUp>())
            return std::nullopt;
        // The explicit phrases come first, so "support" in "scroll down to support" does not turn it up.
        QString direction;
        if (t.containsAny<phrase::scrollDown>())
            direction = u"down"_s;
        else if (t.containsAny<phrase::scrollUp>())
            direction = u"up"_s;
        else
            direction = t.containsAny<phrase::upWord>() ? u"up"_s : u"down"_s;
        return decide(Branch::scroll, action::Scroll{direction}, direction);
    },
    [](const Request &r) -> std::optional<Decision> {
        // Tried before the general inspection, so a request that fits both is treated as one about
        // the browser.
        if (!r.userLowered.containsAny<phrase::browserInspect>())
            return std::nullopt;
        return decide(Branch::browserInspect, action::BrowserInspect{});
    },
    [](const Request &r) -> std::optional<Decision> {
        if (!r.userLowered.containsAny<phrase::inspectVisible>())
            return std::nullopt;
        return decide(Branch::inspectVisible, action::InspectVisibleElements{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The index and the kind come from the same parse and are passed on together. Whether such
        // a result exists is not known here, as planning does not look at the page.
        const auto intent = planner::browserCandidateOpenIntent(r.userLowered);
        if (!intent)
            return std::nullopt;
        return decide(Branch::openBrowserCandidate,
                      action::OpenBrowserCandidate{intent->index, intent->kind});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Sees only requests that asksToSaveLastAnswer has declined. Its row is byDefault, so
        // unlike saveLastAnswer it adds no wait of its own in "Ask before actions".
        if (!r.userLowered.containsAny<phrase::saveResult>())
            return std::nullopt;
        return decide(Branch::saveResult, action::SaveLastAssistantMessage{});
    },
    [](const Request &r) -> std::optional<Decision> {
        // Gives a DraftOnly action, so a request to write a message ends here as text and does not
        // reach the typing rule further down.
        if (!r.userLowered.containsAny<phrase::draftMessage>())
            return std::nullopt;
        return decide(Branch::draftMessage, action::DraftOnly{r.whole});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The same number goes into the action and into the texts, so a user who confirms element
        // #3 confirms the one that the action holds.
        const auto n = planner::clickElementIndex(r.userLowered);
        if (!n)
            return std::nullopt;
        return decide(Branch::clickElement, action::ClickElement{*n}, QString::number(*n));
    },
    [](const Request &r) -> std::optional<Decision> {
        // Stands before the search, shortcut and open rules, so text to be typed may contain their
        // phrases without starting them. Phrases of the rules above still win over typing.
        const auto text = AgentPlanner::textToType(r.user, r.userLowered.lowered());
        if (!text)
            return std::nullopt;
        return decide(Branch::typeText, action::TypeText{*text});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The first of two rules that lead to BrowserSearch; the plainer searchFor rule gets what
        // this one declines. The query is not put into the texts, because the row has no
        // placeholder.
        const auto query = AgentPlanner::browserSearchQuery(r.user, r.userLowered.lowered());
        if (!query)
            return std::nullopt;
        return decide(Branch::browserSearch, action::BrowserSearch{*query});
    },
    [](const Request &r) -> std::optional<Decision> {
        // The shortcut is shown in the form in which it is passed on, so the confirmation names
        // exactly what the action holds.
        const auto shortcut = planner::shortcutToPress(r.userLowered);
        if (!shortcut)
            return std::nullopt;
        return decide(Branch::pressShortcut, action::PressShortcut{*shortcut}, *shortcut);
    },
    [](const Request &r) -> std::optional<Decision> {
        // Both the site and a kind of content must be named. The site alone falls through, so a
        // request to open it is not turned into a draft.
        if (!r.userLowered.containsAny<phrase::linkedin>() || !r.userLowered.containsAny<phrase::linkedinKinds>())
            return std::nullopt;
        return decide(Branch::linkedinDraft, action::DraftOnly{r.whole});
    },
    [](const Request &r) -> std::optional<Decision> {
        const QStringView searchFor = phrase::searchFor[0];
        if (!r.userLowered.containsAny<phrase::searchFor>())
            return std::nullopt;
        // Searched again in the text as typed, for two reasons: the query keeps its capitals, and
        // a position in the lowered text might not fit, since lower-casing can change the length.
        const qsizetype at = r.user.indexOf(searchFor, 0, Qt::CaseInsensitive);
        // Everything after the first occurrence becomes the query. It is empty when nothing
        // follows the phrase, or when the phrase is not found in the original text, and the rule
        // still decides on a search then.
        const QString query = at < 0 ? QString() : text::trimmed(QStringView(r.user).sliced(at + searchFor.size()));
        return decide(Branch::searchFor, action::BrowserSearch{query});
    },
    [](const Request &r) -> std::optional<Decision> {
        const planner::SearchedText &t = r.userLowered;
        // Needs an open prefix at the start or the Chrome phrase anywhere. The names below are
        // tested in a fixed order, video site first, so a request that names both the site and
        // Chrome opens the site.
        if (!planner::startsWithAny(t.lowered(), phrase::openPrefix) && !t.containsAny<phrase::openChrome>())
            return std::nullopt;
        // "chrome" before "google", so "open google chrome" opens the browser itself.
        if (t.containsAny<phrase::videoSiteName>())
            return openWebsiteDecision(videoSiteHome);
        if (t.containsAny<phrase::chromeName>())
            return openAppDecision(u"Google Chrome"_s);
        if (t.containsAny<phrase::searchEngineName>())
            return openWebsiteDecision(searchEngineHome);
        // The generic browser comes last, so it is offered only when no particular browser or site
        // was named.
        if (t.containsAny<phrase::browserName>() || t.containsAny<phrase::openBrowser>())
            return openAppDecision(u"Web Browser"_s);
        // An open request for anything else is not guessed at. It goes on to the website rule and,
        // failing that, to a chat answer.
        return std::nullopt;
    },
    [](const Request &r) -> std::optional<Decision> {
        // Last in the list, so a request that fits any rule above does not create files. The whole
        // text goes along as the description of the site.
        if (!r.userLowered.containsAny<phrase::createWebsite>())
            return std::nullopt;
        return decide(Branch::createWebsite, action::CreateWebsite{r.whole});
    },
};

QString filled(const QString &pattern, const QString &placeholder, const QString &argument)
{
    if (placeholder.isEmpty())
        return pattern;
    // QString::replace changes the string it is called on, and the pattern belongs to the shared
    // table, so a copy is edited.
    QString out = pattern;
    return out.replace(placeholder, argument);
}

// Joins the two halves of a plan. Wording, waiting rule and overrides come from the row; the
// action and the argument come from the decision. The task keeps the whole request, notes
// included.
AgentTask makeTask(const Request &request, const Decision &decision)
{
    const BranchRow &row = branchTable()[size_t(decision.branch)];
    // Guards the index above. It is checked in debug builds only, so a table out of order would
    // otherwise show the wrong texts and confirmation without any error.
    Q_ASSERT(row.branch == decision.branch);
    QStringList steps;
    steps.reserve(row.steps.size());
    for (const QString &step : row.steps)
        steps.append(filled(step, row.placeholder, decision.argument));
    // The confirmation is settled here, from the mode held in the request, and is passed to the
    // task as a plain yes or no.
    return AgentTask::make(request.whole, filled(row.explanation, row.placeholder, decision.argument),
                           std::move(steps), decision.action, asksForConfirmation(row.confirm, request.mode),
                           row.overrides);
}

// Rules are called in turn until one answers, and later ones are not called at all. A new rule
// therefore belongs before any broader rule that would take its requests.
AgentTask planRequest(const Request &request)
{
    for (Rule rule : rules)
        if (auto decision = rule(request))
            return makeTask(request, *decision);
    // The fallback for requests that no rule claims. It acts on nothing, so an unrecognised
    // request is answered in chat.
    return makeTask(request, Decision{Branch::chatAnswer, action::ChatOnly{}, {}});
}

} // namespace

// Prepares both readings of the request and runs the rules over them. The search function is a
// parameter, so the same rules can run with another way of finding the phrases.
AgentTask planner::plan(const QString &userText, const QString &attachmentNotes, SafetyMode safetyMode,
                        PhraseSearch search)
{
    const QString userLowered = text::lowered(userText);
    const SearchedText user(userLowered, search);
    // Without notes the two readings are the same text, so one searched object serves for both and
    // the lower-casing and search are not repeated.
    if (attachmentNotes.isEmpty())
        return planRequest(Request{userText, user, userText, user, safetyMode});
    // Joined with nothing in between, so any separator has to be part of the notes. Otherwise the
    // user's last word and the first word of the notes would run together, and a phrase could
    // match across the join.
    const QString whole = userText + attachmentNotes;
    const QString wholeLowered = text::lowered(whole);
    const SearchedText wholeSearched(wholeLowered, search);
    // The Request refers to the searched texts held in this function. That is sound because
    // planning finishes before they go out of scope and the task is returned by value.
    return planRequest(Request{whole, wholeSearched, userText, user, safetyMode});
}

// Adds only the choice of findPhrases and uses no state of the object, so the result depends on
// the three arguments alone.
AgentTask AgentPlanner::plan(const QString &userText, const QString &attachmentNotes, SafetyMode safetyMode) const
{
    return planner::plan(userText, attachmentNotes, safetyMode, planner::findPhrases);
}

} // namespace tavro
