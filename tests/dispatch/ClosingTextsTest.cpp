/*
 * Runs actions one at a time through the dispatch fixture and compares the newest assistant
 * message with the exact text expected, for successes and failures alike. A table holds the cases:
 * its loop prepares the doubles, runs the task and only then works out the expected text, since
 * several texts name files or folders the action itself creates. The cases share one model and one
 * harness, so the loop rebuilds the front application and clears leftovers after each. The chat
 * keeps growing, so message counts are relative. A last test moves the clock by hand to stop a
 * click during its countdown.
 */
#include "DispatchFixture.h"

#include <QDir>

#include <functional>

// The chat texts each arm ends with. The texts are posted by complete() and fail(), which
// the task pipeline defines; while those are not built these tests skip themselves.
namespace tavro::test {
namespace {

// A fatal failure in SetUp() keeps the test body from running, so when no closing text is posted
// at all the tests end here and not in a row of wrong texts.
class ClosingTexts : public DispatchTest {
public:
    void SetUp() override
    {
        DispatchTest::SetUp();
        // The count is taken after the base SetUp() because starting the model may already have
        // put messages in the chat.
        const qsizetype before = model->messages().size();
        ASSERT_TRUE(run(taskFor(action::NeedsConfirmation{u"buy it"_s})));
        ASSERT_GT(model->messages().size(), before) << "the refusal is posted";
        // The dereference needs an assistant message to exist: newestAssistantText() is nullopt
        // for a chat without one, hence the size check first.
        ASSERT_EQ(*newestAssistantText(), refusal);
    }

    // Shared by SetUp() and the needsConfirmation case, so a changed wording is edited in one
    // place.
    static inline const QString refusal =
        u"I will not perform that high-risk action automatically.\n\nI can help draft the text, prepare a checklist, "
        u"or guide you step by step, but sending, publishing, buying, deleting, submitting applications, changing "
        u"accounts, or sharing private data must stay under your direct control."_s;
};

// One row of the table. The loop calls both functions without testing them, and calling an empty
// std::function throws, so a case that needs no preparation passes `nothing`.
struct TextCase {
    const char *name;
    AgentAction action;
    // Runs before the message count is taken, so replies it adds to the chat are not mistaken for
    // the closing text.
    std::function<void(ClosingTexts &, ModelHarness &)> given;
    // Runs after the task has ended, so it can read what the action stored in the model or wrote
    // to disk.
    std::function<QString(const AppModel &, ModelHarness &)> expected;
};

QString fixed(const QString &text, const AppModel &, ModelHarness &) { return text; }
// Adapts a constant text to the signature of TextCase::expected. The text is captured by value
// because the lambda is called long after the argument is gone.
auto text(QString t)
{
    return [t](const AppModel &m, ModelHarness &h) { return fixed(t, m, h); };
}
const auto nothing = [](ClosingTexts &, ModelHarness &) {};
// The newest diagnostics report (the names hold the time).
QString report(ModelHarness &h)
{
    // This folder is not among the things the loop clears, so reports from an earlier export case
    // may still lie in it.
    const QDir folder(h.folders.documents() + u"/TavroAgent Diagnostics"_s);
    // Sorting by name puts the latest time last, which is why the last entry is the report just
    // written.
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    // last() must not be called on an empty list; with no report the path is empty and the
    // comparison of the texts decides.
    return names.isEmpty() ? QString() : folder.filePath(names.last());
}
// Lasts for one case only: the loop sets openSucceeds back to true after each.
const auto cannotOpen = [](ClosingTexts &, ModelHarness &h) { h.workspace.openSucceeds = false; };

TEST_F(ClosingTexts, EveryArmEndsWithItsText)
{
    const QString permission = u"Open Safety > Accessibility to turn on the accessibility bus, then try again."_s;
    const QList<TextCase> cases{
        {"openApp unknown", action::OpenApp{u"Nope"_s}, nothing,
         text(u"I could not open Nope: Could not find the app named Nope."_s)},
        {"openApp", action::OpenApp{u"Files"_s},
         [](ClosingTexts &, ModelHarness &h) { h.workspace.applications.insert(u"Files"_s, u"/apps/files"_s); },
         text(u"Opened Files."_s)},
        {"openWebsite", action::OpenWebsite{QUrl(u"https://example.com/"_s)}, nothing,
         text(u"Opened https://example.com/."_s)},
        {"openWebsite that nothing opens", action::OpenWebsite{QUrl(u"https://www.youtube.com"_s)}, cannotOpen,
         text(u"I could not open https://www.youtube.com: No program on this desktop could open it (Operation not "
              u"supported)."_s)},
        {"browserSearch that nothing opens", action::BrowserSearch{u"cats"_s}, cannotOpen,
         [](const AppModel &, ModelHarness &h) {
             // The address is shown in its fully encoded form, so the expected text has to encode
             // the search URL the same way.
             return u"I could not open "_s + h.browserUse.searchURL(u"cats"_s).toString(QUrl::FullyEncoded)
                    + u": No program on this desktop could open it (Operation not supported)."_s;
         }},
        {"openNotesFolder that nothing opens", action::OpenNotesFolder{}, cannotOpen,
         text(u"I could not open the notes folder: No program on this desktop could open it (Operation not "
              u"supported)."_s)},
        {"openDiagnosticsFolder that nothing opens", action::OpenDiagnosticsFolder{}, cannotOpen,
         text(u"I could not open the diagnostics folder: No program on this desktop could open it (Operation not "
              u"supported)."_s)},
        {"save, its folder not shown", action::SaveLastAssistantMessage{},
         [](ClosingTexts &t, ModelHarness &h) {
             // Saving needs a reply that is not blank, and the newest one in the chat is otherwise
             // the previous case's closing text.
             t.addMessage(ChatMessage::Role::assistant, u"Yes."_s);
             // The note is written although its folder cannot be shown, and the text stays the
             // plain success text. The diagnostics export differs: there the failed opening is
             // added to the message.
             h.workspace.openSucceeds = false;
         },
         [](const AppModel &, ModelHarness &h) {
             // The notes folder is removed after every case, so the first note listed is the one
             // this case saved.
             return u"Saved my last reply as a note.\n\nFile:\n"_s + h.noteWriter.listNotes(8)->first().file;
         }},
        {"browserSearch", action::BrowserSearch{u"cats"_s}, nothing,
         text(u"Opened a browser search for: cats\n\nAfter the page loads, say: Inspect browser."_s)},
        {"createWebsite", action::CreateWebsite{u"a bakery"_s}, nothing,
         [](const AppModel &, ModelHarness &h) {
             const QString dir = h.websiteBuilder.directory();
             return u"Created a starter website and opened it for you.\n\nFolder:\n"_s + dir
                    + u"\n\nMain file:\n"_s + dir + u"/index.html"_s;
         }},
        {"focusApp unknown", action::FocusApp{u"Nope"_s}, nothing,
         text(u"I could not focus Nope. Make sure the app is already open, then try again."_s)},
        {"focusApp", action::FocusApp{u"Editor"_s}, nothing, text(u"Focused Editor."_s)},
        {"scroll", action::Scroll{u"down"_s}, nothing, text(u"Scrolled down in Editor."_s)},
        {"clickElement", action::ClickElement{1},
         [](ClosingTexts &t, ModelHarness &) { t.addButton(u"Save"_s); },
         text(u"Clicked Save in Editor."_s)},
        {"clickElement covered", action::ClickElement{1},
         [](ClosingTexts &t, ModelHarness &h) {
             // With the default position and size the button spans 100 to 180 across and 100 to
             // 124 down, so its centre is (140, 112).
             t.addButton(u"Save"_s);
             // The 400 by 400 rectangle holds (140, 112), and prepending puts this window ahead of
             // Editor's, so the click would meet Terminal first.
             h.windows.windows->prepend(WindowInfo{u"Terminal"_s, {}, 0, 4242, QRectF(0, 0, 400, 400)});
         },
         text(u"Tavro blocked this computer-control action: #1 is covered by Terminal's window, so the click would "
              u"land there. Move that window aside, then ask again."_s)},
        {"clickElement missing", action::ClickElement{7}, nothing,
         text(u"Could not find UI element #7. Refresh visible elements and try again."_s)},
        {"clickElement on a document", action::ClickElement{1},
         [](ClosingTexts &t, ModelHarness &) {
             // The element has no title, so its label must come from its text: the first line that
             // is not blank, trimmed, with an ellipsis for the lines left out.
             auto area = FakeElement::make(u"AXTextArea"_s, {}, u"\n  Shopping list\nmilk\neggs\n"_s);
             area->pressable().at(0, 0, 600, 400);
             // Added under the current `app`, which the loop replaces after the case, so element 1
             // of the next case is not this area.
             t.app->add(area);
         },
         text(u"Clicked Shopping list\u2026 in Editor."_s)},
        {"typeText", action::TypeText{u"hello"_s}, nothing, text(u"Typed into the focused field in Editor."_s)},
        {"pressShortcut", action::PressShortcut{u"ctrl+l"_s}, nothing, text(u"Pressed ctrl+l in Editor."_s)},
        {"pressShortcut unsupported", action::PressShortcut{u"cmd+q+z"_s}, nothing,
         [permission](const AppModel &, ModelHarness &h) {
             // Asks the service for the same refusal again and adds the permission hint. error()
             // is valid only because this shortcut is rejected.
             return await(h.computerControl.pressShortcut(u"cmd+q+z"_s)).error().message() + u" "_s + permission;
         }},
        {"reportActiveApp", action::ReportActiveApp{}, nothing, text(u"You are currently using: Editor."_s)},
        {"reportComputerControlStatus", action::ReportComputerControlStatus{}, nothing,
         [](const AppModel &m, ModelHarness &) {
             return u"Computer control status: "_s + m.computerControlStatus() + u"\n\nActive app: Editor"_s;
         }},
        {"inspect none", action::InspectVisibleElements{}, nothing,
         text(u"Visible UI elements in Editor:\n\nI did not find useful clickable elements in Editor.\n\n"
              u"To click one, say: Click element 1."_s)},
        {"inspect", action::InspectVisibleElements{},
         [](ClosingTexts &t, ModelHarness &) { t.addButton(u"Save"_s); },
         [](const AppModel &m, ModelHarness &) {
             // The role is read from the list the inspection has just stored, so this case pins
             // the layout of the line and not the wording of the role.
             return u"Visible UI elements in Editor:\n\n#1 "_s + m.visibleElements().first().role
                    + u": Save (clickable)\n\nTo click one, say: Click element 1."_s;
         }},
        {"inspect with no application to read", action::InspectVisibleElements{},
         [](ClosingTexts &, ModelHarness &h) { h.applications.front.reset(); },
         text(u"Could not find the active app. Click into the app you want me to use, then ask again."_s)},
        {"browserInspect none", action::BrowserInspect{}, nothing,
         text(u"Browser results in Editor:\n\nI could not find useful browser elements in Editor.\n\n"
              u"You can say: Open result 1, or Click element 1 after you confirm."_s)},
        {"listRunningApps", action::ListRunningApps{}, nothing, text(u"Running apps:\n\n- Editor"_s)},
        {"listRunningApps none", action::ListRunningApps{},
         [](ClosingTexts &, ModelHarness &h) { h.applications.running.clear(); },
         text(u"I could not read the running app list."_s)},
        {"mcpStatus", action::McpStatus{}, nothing,
         [](const AppModel &m, ModelHarness &) { return MCPConnectorService::statusReport(m.mcpConnectors()); }},
        {"needsConfirmation", action::NeedsConfirmation{u"delete"_s}, nothing, text(refusal)},
        {"copy without reply", action::CopyLastAssistantMessage{},
         [](ClosingTexts &t, ModelHarness &) { t.addMessage(ChatMessage::Role::assistant, u" "_s); },
         text(u"I do not have an assistant reply to copy yet. Ask me something first, then say: Copy your last "
              u"answer."_s)},
        {"save without reply", action::SaveLastAssistantMessage{},
         [](ClosingTexts &t, ModelHarness &) { t.addMessage(ChatMessage::Role::assistant, u""_s); },
         text(u"I do not have an assistant reply to save yet. Ask me something first, then say: Save your last "
              u"answer."_s)},
        {"copy", action::CopyLastAssistantMessage{},
         [](ClosingTexts &t, ModelHarness &) { t.addMessage(ChatMessage::Role::assistant, u"Yes."_s); },
         text(u"Copied my last reply to the clipboard."_s)},
        {"save", action::SaveLastAssistantMessage{},
         [](ClosingTexts &t, ModelHarness &) { t.addMessage(ChatMessage::Role::assistant, u"Yes."_s); },
         [](const AppModel &, ModelHarness &h) {
             return u"Saved my last reply as a note.\n\nFile:\n"_s + h.noteWriter.listNotes(8)->first().file;
         }},
        {"openNotesFolder", action::OpenNotesFolder{}, nothing,
         [](const AppModel &, ModelHarness &h) {
             return u"Opened your Tavro Agent notes folder.\n\nFolder:\n"_s + h.noteWriter.rootDirectory();
         }},
        {"listNotes none", action::ListNotes{}, nothing,
         text(u"You do not have saved Tavro Agent notes yet. Say: Save your last answer as a note."_s)},
        {"listNotes", action::ListNotes{},
         [](ClosingTexts &, ModelHarness &h) {
             // Both notes get the same time, as the clock does not move between the two saves, so
             // the case cannot assume which is listed first.
             h.noteWriter.save(u"First"_s, u"one"_s, h.clock.now());
             h.noteWriter.save(u"Second"_s, u"two"_s, h.clock.now());
         },
         [](const AppModel &m, ModelHarness &) {
             // Takes the order from the list the action stored in the model; the text must number
             // the notes in that same order.
             const auto &n = m.recentNotes();
             return u"Recent Tavro Agent notes:\n\n1. "_s + n.at(0).title + u"\n   "_s + n.at(0).file + u"\n\n2. "_s
                    + n.at(1).title + u"\n   "_s + n.at(1).file;
         }},
        {"summarizeClipboard empty", action::SummarizeClipboard{u"Summarize"_s}, nothing,
         text(u"I could not read text from the clipboard: The clipboard does not contain readable text. Copy some "
              u"text first, or paste it into Tavro Agent."_s)},
        {"lookAtScreen failed", action::LookAtScreen{u"look"_s},
         [](ClosingTexts &, ModelHarness &h) { h.screenCapture.failure = ScreenCaptureError{u"none"_s}; },
         text(u"I could not look at the screen: Tavro Agent can capture the screen only in an X11 session. You can "
              u"also use the camera button or drag a screenshot into chat."_s)},
        {"createRoutine", action::CreateRoutine{u"Morning"_s, u"plan my day"_s}, nothing,
         text(u"Created routine: Morning. It is off until you enable it in the Agents tab."_s)},
        {"exportDiagnosticsReport", action::ExportDiagnosticsReport{}, nothing,
         [](const AppModel &, ModelHarness &h) { return u"Exported Tavro Agent diagnostics.\n\nFile:\n"_s + report(h); }},
        {"exportDiagnosticsReport, its folder not shown", action::ExportDiagnosticsReport{}, cannotOpen,
         [](const AppModel &, ModelHarness &h) {
             return u"Exported Tavro Agent diagnostics.\n\nFile:\n"_s + report(h)
                    + u"\n\nI could not open its folder: Operation not supported."_s;
         }},
        {"openDiagnosticsFolder", action::OpenDiagnosticsFolder{}, nothing,
         [](const AppModel &, ModelHarness &h) {
             return u"Opened your Tavro Agent diagnostics folder.\n\nFolder:\n"_s + h.folders.documents()
                    + u"/TavroAgent Diagnostics"_s;
         }},
    };
    // The order inside the loop matters: prepare, count, run, compare, reset. An ASSERT leaves the
    // whole test before the reset, so no later case runs on half-cleared state.
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.given(*this, h);
        const qsizetype before = model->messages().size();
        ASSERT_TRUE(run(taskFor(c.action)));
        ASSERT_GT(model->messages().size(), before) << "nothing was posted";
        // A wrong text does not stop the loop, so one run reports every mismatch. The strings
        // become std::string so that a failure prints them as readable text.
        EXPECT_EQ(newestAssistantText().value_or(QString()).toStdString(), c.expected(*model, h).toStdString());
        // Reset what the cases share.
        h.applications.running.clear();
        // The process id ties the three doubles together: the front application, its element tree
        // and its window must all carry this one, so they are rebuilt as a set.
        RunningApplication &front = h.applications.add(u"Editor"_s);
        h.applications.front = front;
        h.accessibility.applications.clear();
        // A fresh root drops the buttons of the case before; otherwise "inspect none" would still
        // find Save.
        app = FakeElement::make(u"AXApplication"_s, u"Editor"_s);
        h.accessibility.applications[front.processId] = app;
        // Replacing the whole list also removes the Terminal window that covered the button.
        h.windows.windows =
            QList<WindowInfo>{WindowInfo{u"Editor"_s, u"Draft"_s, 0, front.processId, QRectF(0, 0, 1280, 800)}};
        h.screenCapture.failure.reset();
        // The copy case leaves "Yes." on the clipboard, which would give the later empty-clipboard
        // case something to read.
        h.pasteboard.text.reset();
        h.workspace.openSucceeds = true;
        // Without this the saved notes would show up in "listNotes none".
        QDir(h.noteWriter.rootDirectory()).removeRecursively();
    }
}

// A stop during the countdown ends the run: nothing is pressed and only the stop is shown.
TEST_F(ClosingTexts, StopDuringTheCountdownPressesNothing)
{
    const auto save = addButton(u"Save"_s);
    // The coroutine holds a reference to this flag, so it is declared before the job and outlives
    // it.
    bool finished = false;
    const AgentTask task = taskFor(action::ClickElement{1});
    // Started directly and not through run(), which would move the clock on until the task had
    // ended.
    QCoro::Task<void> job = executeAndMark(*model, task, CancelToken(), finished);
    // Lets the task reach its countdown before the clock moves.
    QCoreApplication::processEvents();
    ASSERT_FALSE(finished) << "the click waits for its countdown";
    h.clock.advance(1s);
    model->stopAll();
    // Up to 100 steps of 100 ms, 10 seconds of manual time, for the stopped run to notice and end.
    for (int i = 0; i < 100 && !finished; ++i)
        h.clock.advance(100ms);
    EXPECT_TRUE(finished);
    EXPECT_EQ(save->presses, 0);
    // A press through the element and a mouse click are separate routes, so the press count alone
    // would not show a click sent as input.
    EXPECT_TRUE(h.input.events.isEmpty());
    EXPECT_NE(newestAssistantText(), std::optional<QString>(u"Clicked Save in Editor."_s));
}

} // namespace
} // namespace tavro::test
