/*
 * Checks the rules that decide what the chat bar shows: whether the bubble appears, its text, the
 * typing indicator, the primary and Live Talk buttons, the status colour and the list of
 * attachments. The functions are called directly, without a model or a window. Most tests are
 * tables whose rows describe a change to a fresh ChatBarState, which with() builds and the
 * presenter function then judges. Rows do not affect one another, and those that set several
 * fields at once pin which rule wins.
 */
#include "views/chatbar/ChatBarPresenter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using namespace tavro::chatbar;

namespace {

using Change = std::function<void(ChatBarState &)>;

// Starts from a new default state at each call, so nothing carries over between rows. The hint is
// set before the change runs, so a row could still replace it, and a preview that reads
// "Listening…" is known to come from the hint.
ChatBarState with(const Change &change)
{
    ChatBarState state;
    state.voiceHint = u"Listening…"_s;
    change(state);
    return state;
}

// The detail stays empty and the id is new each time; the rules tested here go by title and state.
TaskRunStep step(QString title, TaskRunStep::State state)
{
    return {QUuid::createUuid(), std::move(title), {}, state};
}

// All messages get the same null time, so "the last reply" in these tests can only mean the last
// in the list.
ChatMessage message(ChatMessage::Role role, QString content)
{
    return ChatMessage::make(role, std::move(content), QDateTime());
}

// Only the explanation is filled in, since that is the part the preview shows.
AgentTask waitingTask()
{
    AgentTask task;
    task.explanation = u"I will open Mail after you confirm."_s;
    return task;
}

// The id 3, the element 17 and the list position 1 all differ, so the expected sentence "#3 ...
// open result 1 ... element 17" shows which number goes where.
const BrowserResultCandidate kResult{3, 17, u"Example Domain"_s, BrowserResultCandidate::Kind::website, true};

// The path is only a value; no file is created. Each call makes a new id, so two attachments with
// the same name remain different ones.
ChatAttachment attachment(QString name)
{
    return {QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/"_s + name), name, ChatAttachment::Kind::file, 10, {}};
}

TEST(ChatBarPresenter, BubbleRule)
{
    // The first row is the baseline: the untouched state shows no bubble. Each true row therefore
    // owes its result to the fields it sets.
    const struct {
        const char *name;
        Change change;
        bool shown;
    } cases[] = {
        {"idle with nothing to say", [](ChatBarState &) {}, false},
        {"setup needs attention", [](ChatBarState &s) { s.setupNeedsAttention = true; }, true},
        {"onboarding not done", [](ChatBarState &s) { s.hasCompletedOnboarding = false; }, true},
        {"browser results while listening",
         [](ChatBarState &s) {
             s.browserCandidates = {kResult};
             // The row "listening status alone" expects no bubble, so here it is the results that
             // bring it up. Once idle, the same results no longer do.
             s.status = AppStatus::listening;
         },
         true},
        {"browser results once idle", [](ChatBarState &s) { s.browserCandidates = {kResult}; }, false},
        {"run steps while paused",
         [](ChatBarState &s) {
             s.taskRunSteps = {step(u"Open"_s, TaskRunStep::State::blocked)};
             // Works like the results above: paused alone shows nothing, and the steps alone show
             // nothing once idle, but the two together do.
             s.status = AppStatus::paused;
         },
         true},
        {"run steps once idle", [](ChatBarState &s) { s.taskRunSteps = {step(u"Open"_s, TaskRunStep::State::completed)}; },
         false},
        {"listening", [](ChatBarState &s) { s.isListening = true; }, true},
        {"speaking", [](ChatBarState &s) { s.isSpeaking = true; }, true},
        {"thinking", [](ChatBarState &s) { s.status = AppStatus::thinking; }, true},
        {"working", [](ChatBarState &s) { s.status = AppStatus::working; }, true},
        {"waiting for confirmation", [](ChatBarState &s) { s.status = AppStatus::waitingForConfirmation; }, true},
        {"failed", [](ChatBarState &s) { s.status = AppStatus::failed; }, true},
        {"completed", [](ChatBarState &s) { s.status = AppStatus::completed; }, true},
        {"listening status alone", [](ChatBarState &s) { s.status = AppStatus::listening; }, false},
        {"paused alone", [](ChatBarState &s) { s.status = AppStatus::paused; }, false},
        {"stopped alone", [](ChatBarState &s) { s.status = AppStatus::stopped; }, false},
        {"stopped in Live Talk",
         [](ChatBarState &s) {
             s.status = AppStatus::stopped;
             // Stopped alone hides the bubble, so this row shows that Live Talk keeps it open.
             s.isConversationMode = true;
         },
         true},
    };
    // EXPECT lets the loop go on after a failure, so one run names all the rows that are wrong.
    for (const auto &c : cases)
        EXPECT_EQ(shouldShowPreview(with(c.change)), c.shown) << c.name;
}

TEST(ChatBarPresenter, PreviewText)
{
    // The lambdas that capture this by reference are called in the loop at the end of the same
    // test, while it is still alive.
    const QString reply = u"Here is the summary."_s;
    // Rows with two sources pin their order: voice beats setup, browser results beat run steps, an
    // activity beats a waiting confirmation, and the confirmation beats the last reply.
    const struct {
        const char *name;
        Change change;
        QString text;
    } cases[] = {
        {"live transcript, as typed",
         [](ChatBarState &s) {
             s.isListening = true;
             // The space and the newline must come through unchanged. Blanks matter for deciding
             // whether anything was heard, not for what is shown.
             s.typedMessage = u" open mail\n"_s;
         },
         u" open mail\n"_s},
        {"listening, nothing heard yet",
         [](ChatBarState &s) {
             s.isListening = true;
             // Nothing but whitespace counts as nothing heard, so the hint is shown instead of a
             // blank bubble.
             s.typedMessage = u" \n\t"_s;
         },
         u"Listening…"_s},
        {"Live Talk not listening keeps the hint over typed text",
         [](ChatBarState &s) {
             s.isConversationMode = true;
             // Typed text replaces the hint only while listening; in Live Talk without listening
             // it is ignored.
             s.typedMessage = u"hello"_s;
         },
         u"Listening…"_s},
        {"speaking", [](ChatBarState &s) { s.isSpeaking = true; }, u"Listening…"_s},
        {"voice wins over setup",
         [](ChatBarState &s) {
             s.isSpeaking = true;
             s.setupNeedsAttention = true;
         },
         u"Listening…"_s},
        {"setup needed while idle", [](ChatBarState &s) { s.setupNeedsAttention = true; }, setupSentence},
        {"setup needed while thinking falls through",
         [&](ChatBarState &s) {
             s.setupNeedsAttention = true;
             // The same flag gives the setup sentence while idle. Once the assistant is thinking,
             // its reply is shown instead.
             s.status = AppStatus::thinking;
             s.messages = {message(ChatMessage::Role::assistant, reply)};
         },
         reply},
        {"browser results name result 1 and the element",
         [](ChatBarState &s) {
             s.browserCandidates = {kResult};
             // A running step would give its own title, so this row also shows that the results
             // come first.
             s.taskRunSteps = {step(u"Read the page"_s, TaskRunStep::State::running)};
         },
         u"#3 Website: Example Domain. Say open result 1, or click element 17 after confirmation."_s},
        {"the first unfinished step",
         [](ChatBarState &s) {
             // The choice goes by position among the unfinished steps: the pending "Open Mail"
             // wins over the running "Type" because it comes earlier.
             s.taskRunSteps = {step(u"Plan"_s, TaskRunStep::State::completed),
                               step(u"Open Mail"_s, TaskRunStep::State::pending),
                               step(u"Type"_s, TaskRunStep::State::running)};
         },
         u"Open Mail"_s},
        {"finished steps fall through to the activity",
         [](ChatBarState &s) {
             // A failed step counts as finished, so no step is left to name and the activity takes
             // over.
             s.taskRunSteps = {step(u"Plan"_s, TaskRunStep::State::failed)};
             s.currentActivity = u"Waiting for Mail"_s;
         },
         u"Waiting for Mail"_s},
        {"an empty activity is still shown",
         [&](ChatBarState &s) {
             // An activity that is set but empty differs from one never set: it still wins over
             // the confirmation and the reply, and the text is empty.
             s.currentActivity = QString();
             s.pendingConfirmation = waitingTask();
             s.messages = {message(ChatMessage::Role::assistant, reply)};
         },
         QString()},
        {"the confirmation's explanation",
         [&](ChatBarState &s) {
             s.pendingConfirmation = waitingTask();
             s.messages = {message(ChatMessage::Role::assistant, reply)};
         },
         u"I will open Mail after you confirm."_s},
        {"the last assistant reply",
         [&](ChatBarState &s) {
             // The newest assistant message is wanted even when user and system messages follow
             // it, so neither "Earlier." nor "Note" may appear.
             s.messages = {message(ChatMessage::Role::assistant, u"Earlier."_s),
                           message(ChatMessage::Role::assistant, reply),
                           message(ChatMessage::Role::user, u"Thanks"_s),
                           message(ChatMessage::Role::system, u"Note"_s)};
         },
         reply},
        {"nothing yet", [](ChatBarState &s) { s.messages = {message(ChatMessage::Role::user, u"Hi"_s)}; },
         idleSentence},
    };
    for (const auto &c : cases)
        EXPECT_EQ(previewText(with(c.change)), c.text) << c.name;
}

TEST(ChatBarPresenter, TypingIndicator)
{
    // Narrower than the bubble rule: waiting for confirmation shows the bubble but no indicator,
    // because the assistant is then waiting for the user.
    const struct {
        const char *name;
        Change change;
        bool shows;
    } cases[] = {
        {"idle", [](ChatBarState &) {}, false},
        {"thinking", [](ChatBarState &s) { s.status = AppStatus::thinking; }, true},
        {"working", [](ChatBarState &s) { s.status = AppStatus::working; }, true},
        {"waiting for confirmation", [](ChatBarState &s) { s.status = AppStatus::waitingForConfirmation; }, false},
        {"speaking", [](ChatBarState &s) { s.isSpeaking = true; }, true},
        {"listening, blank transcript",
         [](ChatBarState &s) {
             s.isListening = true;
             // Whitespace counts as no words yet, as it does for the preview text, so the
             // indicator stays.
             s.typedMessage = u"\n "_s;
         },
         true},
        {"listening, words heard",
         [](ChatBarState &s) {
             s.isListening = true;
             s.typedMessage = u"open"_s;
         },
         false},
        {"words heard while working",
         [](ChatBarState &s) {
             s.isListening = true;
             s.typedMessage = u"open"_s;
             // Heard words alone turn the indicator off, as the row above shows, but working turns
             // it on regardless.
             s.status = AppStatus::working;
         },
         true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(showsTypingIndicator(with(c.change)), c.shows) << c.name;
}

TEST(ChatBarPresenter, PrimaryButton)
{
    // Listening outside Live Talk always offers to send the voice, with or without text. Listening
    // in Live Talk keeps the microphone even when there is text. When not listening, text or an
    // attachment gives "Send". The button is active when there is input, or when listening outside
    // Live Talk, so the microphone with "hi" is active and without it is not.
    const struct {
        QString typed;
        bool attachments, listening, conversation;
        QString icon, help;
        PrimaryAction action;
        bool active;
    } rows[] = {
        {u"hi"_s, false, false, false, u"paperplane.fill"_s, u"Send"_s, PrimaryAction::sendTypedMessage, true},
        {u"hi"_s, false, false, true, u"paperplane.fill"_s, u"Send"_s, PrimaryAction::sendTypedMessage, true},
        {u"hi"_s, false, true, false, u"paperplane.fill"_s, u"Send voice"_s, PrimaryAction::stopListeningAndSend, true},
        {u"hi"_s, false, true, true, u"mic.fill"_s, u"Speak into the text field"_s, PrimaryAction::toggleDictation, true},
        {{}, false, true, false, u"paperplane.fill"_s, u"Send voice"_s, PrimaryAction::stopListeningAndSend, true},
        {{}, false, true, true, u"mic.fill"_s, u"Speak into the text field"_s, PrimaryAction::toggleDictation, false},
        {{}, false, false, false, u"mic.fill"_s, u"Speak into the text field"_s, PrimaryAction::toggleDictation, false},
        {{}, false, false, true, u"mic.fill"_s, u"Speak into the text field"_s, PrimaryAction::toggleDictation, false},
        // Spaces and newlines are no input; attachments alone are.
        {u" \n "_s, false, false, false, u"mic.fill"_s, u"Speak into the text field"_s, PrimaryAction::toggleDictation,
         false},
        {{}, true, false, false, u"paperplane.fill"_s, u"Send"_s, PrimaryAction::sendTypedMessage, true},
    };
    for (const auto &r : rows) {
        // The s inside the lambda is the state being filled in; the s outside is the finished one
        // that the checks use.
        const ChatBarState s = with([&](ChatBarState &s) {
            s.typedMessage = r.typed;
            if (r.attachments)
                s.pendingAttachments = {attachment(u"a.txt"_s)};
            s.isListening = r.listening;
            s.isConversationMode = r.conversation;
        });
        // These rows have no name, so the label is built from the inputs. The third row reads "hi
        // attachments 0 L 1 C 0".
        const std::string row = (r.typed + u" attachments "_s + QString::number(r.attachments) + u" L "_s
                                 + QString::number(r.listening) + u" C "_s + QString::number(r.conversation))
                                    .toStdString();
        EXPECT_EQ(primaryActionIcon(s), r.icon) << row;
        EXPECT_EQ(primaryActionHelp(s), r.help) << row;
        EXPECT_EQ(primaryAction(s), r.action) << row;
        EXPECT_EQ(primaryActionIsActive(s), r.active) << row;
    }
}

TEST(ChatBarPresenter, StatusDotColours)
{
    // Several statuses share a colour, such as idle and completed, so the colour does not identify
    // the status. The table is written by hand: a new AppStatus is not covered until it gets a
    // row.
    const std::pair<AppStatus, NamedColor> rows[] = {
        {AppStatus::idle, NamedColor::green},
        {AppStatus::listening, NamedColor::mint},
        {AppStatus::thinking, NamedColor::blue},
        {AppStatus::working, NamedColor::blue},
        {AppStatus::waitingForConfirmation, NamedColor::orange},
        {AppStatus::completed, NamedColor::green},
        {AppStatus::failed, NamedColor::red},
        {AppStatus::paused, NamedColor::yellow},
        {AppStatus::stopped, NamedColor::red},
    };
    for (const auto &[status, colour] : rows)
        EXPECT_EQ(statusColor(status), colour) << toText(status).toStdString();
}

TEST(ChatBarPresenter, LiveTalkButton)
{
    // The whole button is compared at once, so icon, colour, help text and action must change
    // together when Live Talk starts or ends.
    EXPECT_EQ(liveTalkButton(true), (LiveTalkButton{u"stop.fill"_s, true, NamedColor::red, u"Stop live conversation"_s,
                                                    LiveTalkButton::Action::stopConversationMode}));
    EXPECT_EQ(liveTalkButton(false), (LiveTalkButton{u"waveform"_s, false, NamedColor::blue,
                                                     u"Start live conversation"_s,
                                                     LiveTalkButton::Action::startConversationMode}));
}

TEST(ChatBarPresenter, RemovingAnAttachmentTakesEveryEntryWithItsId)
{
    const ChatAttachment a = attachment(u"notes.txt"_s);
    // Has the same name as the first attachment but its own id and path, so removing by name would
    // wrongly take it too.
    ChatAttachment sameNameOtherFile = attachment(u"notes.txt"_s);
    sameNameOtherFile.url = QUrl::fromLocalFile(u"/home/u/notes.txt"_s);
    const ChatAttachment c = attachment(u"photo.png"_s);
    // The first attachment is in the list twice, with another entry between, so stopping at the
    // first match would leave one behind.
    const QList<ChatAttachment> pending{c, a, sameNameOtherFile, a};

    EXPECT_EQ(removingAttachment(pending, a.id), (QList<ChatAttachment>{c, sameNameOtherFile}));
    // Both copies of the first attachment stay when another one is removed: the function does not
    // merge duplicates, and the order is kept.
    EXPECT_EQ(removingAttachment(pending, c.id), (QList<ChatAttachment>{a, sameNameOtherFile, a}));
    // An id that is not in the list changes nothing.
    EXPECT_EQ(removingAttachment(pending, QUuid::createUuid()), pending);
}

} // namespace
