/*
 * Checks what an action leaves behind in the model and the doubles, more than what it says. Each
 * test builds tasks with taskFor(), drives them to their end with run(), then reads the recorded
 * input events, opened files and addresses, clipboard, notes, log lines and stored lists. The
 * doubles keep recording for the whole test, so later counts include earlier runs. Several tests
 * check that nothing happened; they first set up a target that would have been hit, so that the
 * silence means something.
 */
#include "DispatchFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace tavro::test {
namespace {

using Kind = FakeInputEvents::Event::Kind;

// The steps are only titles handed to the task; the action does not depend on them, so a harmless
// listing is enough to see them recorded and logged.
TEST_F(DispatchTest, StartMarksTheRunAndLogsEveryStep)
{
    const AgentTask task = taskFor(action::ListRunningApps{}, {u"Read the app list"_s, u"Report it"_s});
    ASSERT_TRUE(run(task));

    EXPECT_EQ(model->activeTaskTitle(), std::optional<QString>(u"Do the thing"_s));
    // A fatal check, because at(0) below needs the entry to exist.
    ASSERT_EQ(model->taskRunSteps().size(), 2);
    EXPECT_EQ(model->taskRunSteps().at(0).title, u"Read the app list"_s);
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(u"Step: Read the app list"_s));
    EXPECT_TRUE(lines.contains(u"Step: Report it"_s));
    // Nothing moves the mouse during this run, so its present position is still the one the task
    // started from.
    EXPECT_EQ(ModelProbe::userControlBaseline(*model), std::optional<QPointF>(h.screens.mouse));
}

// run() must still return true: a request cancelled before it starts has to end its coroutine, not
// leave it waiting.
TEST_F(DispatchTest, ACancelledRequestChangesNothing)
{
    CancelSource source;
    source.cancel();
    addButton(u"Save"_s);
    // The button and the step are both there, so an untouched input and an empty step list can
    // only come from the cancelled token.
    ASSERT_TRUE(run(taskFor(action::ClickElement{1}, {u"Click"_s}), {}, source.token()));

    EXPECT_EQ(model->status(), AppStatus::idle);
    EXPECT_TRUE(model->taskRunSteps().isEmpty());
    EXPECT_TRUE(logLines().filter(u"Step:"_s).isEmpty());
    EXPECT_TRUE(h.input.events.isEmpty());
}

// Stopped or paused before the action: nothing is clicked, typed, pressed or scrolled.
TEST_F(DispatchTest, StopOrPauseBeforeTheActionTouchesNothing)
{
    const auto save = addButton(u"Save"_s);
    // One action for each way of reaching another application: click, text, shortcut, scroll and
    // bringing it forward.
    const QList<AgentAction> actions{action::ClickElement{1}, action::TypeText{u"hello"_s},
                                     action::PressShortcut{u"ctrl+l"_s}, action::Scroll{u"down"_s},
                                     action::FocusApp{u"Editor"_s}};
    // Exactly one of the two flags is set in each pass: false gives stopped without paused, true
    // gives paused without stopped.
    for (const bool pause : {false, true}) {
        for (const AgentAction &a : actions) {
            // Set again before every action, so that no case depends on how the run before it left
            // the flags.
            ModelProbe::setTaskStopped(*model, !pause);
            ModelProbe::setTaskPaused(*model, pause);
            const qsizetype messagesBefore = model->messages().size();
            ASSERT_TRUE(run(taskFor(a)));
            EXPECT_TRUE(h.input.events.isEmpty()) << toText(a.kind()).toStdString() << (pause ? " paused" : " stopped");
            EXPECT_EQ(save->presses, 0) << toText(a.kind()).toStdString();
            // An action held back this way posts no closing text either.
            EXPECT_EQ(model->messages().size(), messagesBefore) << toText(a.kind()).toStdString();
        }
    }
    // Stopped before the first step: the step is never started.
    ModelProbe::setTaskStopped(*model, true);
    // Listing applications sends no input in any case, so the missing log line is what shows that
    // the step was not started.
    ASSERT_TRUE(run(taskFor(action::ListRunningApps{}, {u"Look"_s})));
    EXPECT_TRUE(logLines().filter(u"Step: Look"_s).isEmpty());
}

TEST_F(DispatchTest, OpeningArmsGoThroughTheWorkspace)
{
    ASSERT_TRUE(run(taskFor(action::OpenWebsite{QUrl(u"https://example.com/a b"_s)})));
    ASSERT_TRUE(run(taskFor(action::BrowserSearch{u"cats & dogs"_s})));
    ASSERT_EQ(h.workspace.openedUrls.size(), 2);
    EXPECT_EQ(h.workspace.openedUrls.at(0), QUrl(u"https://example.com/a b"_s));
    // The ampersand belongs to the search words. Comparing with the service's own URL checks that
    // the arm opens exactly that address.
    EXPECT_EQ(h.workspace.openedUrls.at(1), h.browserUse.searchURL(u"cats & dogs"_s));

    // Registers the name with the workspace double; the arm must resolve the name and open the
    // path stored for it.
    h.workspace.applications.insert(u"Files"_s, u"/usr/share/applications/files.desktop"_s);
    ASSERT_TRUE(run(taskFor(action::OpenApp{u"Files"_s})));
    EXPECT_EQ(h.workspace.openedApplications, QStringList{u"/usr/share/applications/files.desktop"_s});

    ASSERT_TRUE(run(taskFor(action::CreateWebsite{u"a bakery site"_s})));
    // The site is really written to disk, so the file itself is checked.
    EXPECT_TRUE(QFileInfo::exists(h.websiteBuilder.directory() + u"/index.html"_s));
}

// A name from a request only ever names a desktop entry: never a path, never a command.
TEST_F(DispatchTest, AnApplicationNameIsNeverAPathOrACommand)
{
    // The programs are made to exist, so an arm that treated the name as a path would find one;
    // without this the test would pass for the wrong reason.
    h.workspace.existingFiles = {u"/bin/sh"_s, u"/usr/bin/xterm"_s};
    // An absolute path, a path that climbs out of its folder, a command after a semicolon and a
    // command substitution.
    for (const QString &name : {u"/bin/sh"_s, u"../../usr/bin/xterm"_s, u"xterm; rm -rf ~"_s, u"$(reboot)"_s}) {
        ASSERT_TRUE(run(taskFor(action::OpenApp{name})));
        EXPECT_TRUE(h.workspace.openedApplications.isEmpty()) << name.toStdString();
        EXPECT_TRUE(h.workspace.openedFiles.isEmpty()) << name.toStdString();
    }
    // Stricter than not opening it: the name is not even looked up as a file.
    EXPECT_FALSE(h.workspace.checkedFiles.contains(u"/bin/sh"_s));
}

// An element the last inspection did not list is looked up again before the countdown.
TEST_F(DispatchTest, ClickElementInspectsAgainThenPressesTheElement)
{
    const auto save = addButton(u"Save"_s, 100, 100);
    // With nothing listed yet, number 1 can be resolved only by a new inspection during the run.
    ASSERT_TRUE(model->visibleElements().isEmpty());
    ASSERT_TRUE(run(taskFor(action::ClickElement{1})));

    ASSERT_FALSE(model->visibleElements().isEmpty());
    EXPECT_EQ(model->visibleElements().first().title, u"Save"_s);
    // Exactly one press: the second inspection must not lead to a second click.
    EXPECT_EQ(save->presses, 1);
}

TEST_F(DispatchTest, ClickOfAMissingElementNeverClicks)
{
    const auto save = addButton(u"Save"_s);
    // With one button on screen, 7 is past the list and -1 is before it. The middle value is
    // 2147483649, which does not fit in a 32-bit int.
    for (const qint64 index : {qint64(7), qint64(std::numeric_limits<int>::max()) + 2, qint64(-1)}) {
        ASSERT_TRUE(run(taskFor(action::ClickElement{index})));
        EXPECT_EQ(save->presses, 0) << index;
    }
    // A number beyond any int must not wrap onto element 1.
    ASSERT_TRUE(run(taskFor(action::ClickElement{(qint64(1) << 32) + 1})));
    // The number is 4294967297, whose low 32 bits are 1, the Save button, so a narrowing
    // conversion would show up here as a press.
    EXPECT_EQ(save->presses, 0);
    EXPECT_TRUE(eventsOf(Kind::click).isEmpty());
}

// The executor's own click moves the real pointer; the take-over baseline follows it.
TEST_F(DispatchTest, OwnClicksMoveTheTakeOverBaseline)
{
    // A refused press falls back to a real mouse click at the element's centre.
    addButton(u"Save"_s, 100, 100)->pressable(false);
    // Stands in for the real pointer following the click. Input points and the screen's mouse
    // position run in opposite vertical directions, so y is flipped over the height of 800.
    h.input.onClick = [this](QPointF p) { h.screens.mouse = QPointF(p.x(), 800 - p.y()); };
    ASSERT_TRUE(run(taskFor(action::ClickElement{1})));
    ASSERT_EQ(eventsOf(Kind::click).size(), 1);
    // The button is 80 by 24 at (100, 100), so its centre is (100 + 40, 100 + 12).
    EXPECT_EQ(eventsOf(Kind::click).first().point, QPointF(140, 112));
    // The same point after the flip: 800 - 112 = 688.
    EXPECT_EQ(ModelProbe::userControlBaseline(*model), std::optional<QPointF>(QPointF(140, 688)));

    // The baseline was the start position, so without the rebase the agent would pause itself.
    EXPECT_NE(ModelProbe::userControlBaseline(*model), std::optional<QPointF>(QPointF(640, 400)));
}

TEST_F(DispatchTest, TypeAndShortcutReachTheInput)
{
    ASSERT_TRUE(run(taskFor(action::TypeText{u"Hi there"_s})));
    // Typing may arrive in several pieces, so they are joined before comparing.
    EXPECT_EQ(h.input.typedText().join(QString()), u"Hi there"_s);

    ASSERT_TRUE(run(taskFor(action::PressShortcut{u"ctrl+l"_s})));
    const auto keys = eventsOf(Kind::key);
    // Also shows that typing the text above left no key event of its own, since events are kept
    // from the start of the test.
    ASSERT_EQ(keys.size(), 1);
    EXPECT_TRUE(keys.first().command);
}

TEST_F(DispatchTest, InspectionsStoreWhatTheyFound)
{
    addButton(u"Save"_s);
    // The title carries a web address so that the browser reader has something to pick as a
    // result.
    auto link = FakeElement::make(u"AXLink"_s, u"Example Domain www.example.com"_s);
    link->pressable().at(100, 200, 200, 20);
    app->add(link);

    ASSERT_TRUE(run(taskFor(action::InspectVisibleElements{})));
    ASSERT_EQ(model->visibleElements().size(), 2);

    // Emptied so that the two elements found next must come from the browser inspection and not
    // from the one before.
    ModelProbe::setVisibleElements(*model, {});
    ASSERT_TRUE(run(taskFor(action::BrowserInspect{})));
    ASSERT_EQ(model->visibleElements().size(), 2);
    EXPECT_EQ(model->browserCandidates(), h.browserUse.readResultCandidates(model->visibleElements()));
    // Two empty lists would be equal as well, so the comparison above proves something only
    // together with this.
    EXPECT_FALSE(model->browserCandidates().isEmpty());

    ASSERT_TRUE(run(taskFor(action::AdvancedComputerUseReport{})));
    EXPECT_TRUE(model->computerUseReport().has_value());

    ASSERT_TRUE(run(taskFor(action::McpStatus{})));
    EXPECT_EQ(model->mcpStatusText(), MCPConnectorService::statusReport(model->mcpConnectors()));
}

TEST_F(DispatchTest, LookAtScreenAddsTheCaptureToTheNewestUserMessage)
{
    // The chat may already hold messages, so positions are counted from here: the older request is
    // at base, the newest at base + 1.
    const qsizetype base = model->messages().size();
    addMessage(ChatMessage::Role::user, u"older"_s);
    addMessage(ChatMessage::Role::user, u"what is on my screen"_s);
    addMessage(ChatMessage::Role::assistant, u"Let me look."_s);
    ASSERT_TRUE(run(taskFor(action::LookAtScreen{u"what is on my screen"_s})));

    EXPECT_EQ(h.screenCapture.captures, 1);
    // Refers into the chat's list, which the next run may grow, so the message is fetched anew
    // after that run.
    const ChatMessage &user = model->messages().at(base + 1);
    ASSERT_EQ(user.attachments.size(), 1);
    EXPECT_TRUE(model->messages().at(base).attachments.isEmpty());
    EXPECT_EQ(user.attachments.first().kind, ChatAttachment::Kind::photo);
    EXPECT_TRUE(logLines().contains(u"Captured screen for command: "_s + user.attachments.first().name));
    // Reads the stored file back: it must be a loadable image with the size of the capture.
    EXPECT_EQ(QImage(user.attachments.first().url.toLocalFile()).size(), h.screenCapture.image.size());

    // A failed capture attaches nothing and logs no capture.
    h.screenCapture.failure = ScreenCaptureError{u"no screen"_s};
    ASSERT_TRUE(run(taskFor(action::LookAtScreen{u"again"_s})));
    EXPECT_EQ(model->messages().at(base + 1).attachments.size(), 1);
    // The one line left is from the first, successful capture.
    EXPECT_EQ(logLines().filter(u"Captured screen for command"_s).size(), 1);
}

TEST_F(DispatchTest, ClipboardArmsUseOnlyTheNewestReply)
{
    // No text on the clipboard: nothing is read, so nothing is logged as read.
    ASSERT_TRUE(run(taskFor(action::SummarizeClipboard{u"Summarize"_s})));
    EXPECT_FALSE(logLines().contains(u"Read text clipboard on explicit user request."_s));
    h.pasteboard.text = u"some copied words"_s;
    ASSERT_TRUE(run(taskFor(action::SummarizeClipboard{u"Summarize"_s})));
    EXPECT_TRUE(logLines().contains(u"Read text clipboard on explicit user request."_s));

    addMessage(ChatMessage::Role::assistant, u"  The answer.\n"_s);
    ASSERT_TRUE(run(taskFor(action::CopyLastAssistantMessage{})));
    // The blanks and the line break around the reply are trimmed before it is copied.
    EXPECT_EQ(h.pasteboard.text, std::optional<QString>(u"The answer."_s));
    EXPECT_TRUE(logLines().contains(u"Copied latest assistant reply to clipboard on explicit user request."_s));

    // The newest reply is blank: the older one is not used.
    h.pasteboard.text = u"kept"_s;
    // Not an empty string, but blank once trimmed, which counts as no reply. The value "kept"
    // shows whether the clipboard was written.
    addMessage(ChatMessage::Role::assistant, u" \n "_s);
    ASSERT_TRUE(run(taskFor(action::CopyLastAssistantMessage{})));
    EXPECT_EQ(h.pasteboard.text, std::optional<QString>(u"kept"_s));
    // The failure is itself posted as the newest reply, so blank it again before saving.
    EXPECT_EQ(newestAssistantText(), std::optional<QString>(u"I do not have an assistant reply to copy yet. Ask me "
                                                            u"something first, then say: Copy your last answer."_s));
    addMessage(ChatMessage::Role::assistant, u" \n "_s);
    ASSERT_TRUE(run(taskFor(action::SaveLastAssistantMessage{})));
    EXPECT_TRUE(h.noteWriter.listNotes(8)->isEmpty());
    EXPECT_EQ(newestAssistantText(), std::optional<QString>(u"I do not have an assistant reply to save yet. Ask me "
                                                            u"something first, then say: Save your last answer."_s));
}

TEST_F(DispatchTest, NoteArmsWriteOpenAndList)
{
    addMessage(ChatMessage::Role::assistant, u"Remember the milk."_s);
    ASSERT_TRUE(run(taskFor(action::SaveLastAssistantMessage{})));
    const auto notes = h.noteWriter.listNotes(8);
    // The listing can fail, so it is tested before its size is read.
    ASSERT_TRUE(notes && notes->size() == 1);
    // The folder opens, not the note.
    EXPECT_EQ(h.workspace.openedFiles, QStringList{h.noteWriter.rootDirectory()});
    EXPECT_TRUE(logLines().contains(u"Saved latest assistant reply to note: "_s + notes->first().file));

    ASSERT_TRUE(run(taskFor(action::OpenNotesFolder{})));
    // One entry from the save and one from this action, as the workspace keeps every opened file.
    EXPECT_EQ(h.workspace.openedFiles.size(), 2);
    EXPECT_EQ(h.workspace.openedFiles.last(), *h.noteWriter.ensureNotesDirectory());

    ASSERT_TRUE(run(taskFor(action::ListNotes{})));
    ASSERT_EQ(model->recentNotes().size(), 1);
    EXPECT_EQ(model->recentNotes().first().file, notes->first().file);
    // An empty listing replaces the list too.
    QDir(h.noteWriter.rootDirectory()).removeRecursively();
    // The model still holds one note from the listing before, so an empty result shows that it was
    // replaced and not kept.
    ASSERT_TRUE(run(taskFor(action::ListNotes{})));
    EXPECT_TRUE(model->recentNotes().isEmpty());
}

} // namespace
} // namespace tavro::test
