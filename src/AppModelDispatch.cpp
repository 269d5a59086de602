/*
 * Carries out a planned task: it marks the task as running, walks its steps on screen, then
 * performs its single action and reports the outcome in the chat. The coroutine at the end builds
 * one ActionArms object and hands it to std::visit, which picks the overload for the action's
 * type. Arms share the model, the task, a cancel token and a lifetime guard. After each wait that
 * could outlive the task they test the guard or halted() before using the model again. A halted
 * run returns silently; otherwise an arm ends through done(), a failure, or a model coroutine it
 * awaits.
 */
#include "AppModel.h"
#include "AppModelTaskHalt.h"

#include "core/Clock.h"
#include "core/TextUtils.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "services/AutomationService.h"
#include "services/BrowserUseService.h"
#include "services/ClipboardService.h"
#include "services/ComputerControlService.h"
#include "services/MCPConnectorService.h"
#include "services/NoteWriterService.h"
#include "services/TaskRunnerService.h"
#include "services/WebsiteBuilderService.h"

#include <QLoggingCategory>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcDispatch, "tavro.dispatch")

const QString kPermissionFallback = u"Open Safety > Accessibility to turn on the accessibility bus, then try again."_s;
// Used where a numbered element is clicked, because a fresh inspection gives new numbers.
const QString kRefreshFallback = u"Refresh visible elements and try again."_s;
const QString kBrowserFallback = u"Run Inspect browser again, then try the command once more."_s;

// Builds one line of a listing. An element with id 3, role "button" and display name "Save" that
// can be pressed gives "#3 button: Save (clickable)". The id is printed because the click command
// refers to elements by it.
QString elementLine(const AccessibilityElementSnapshot &e)
{
    return u"#"_s + QString::number(e.id) + u" "_s + e.role + u": "_s + e.displayName() + u" ("_s
           + (e.canPress ? u"clickable"_s : u"visible"_s) + u")"_s;
}

QStringList elementLines(const QList<AccessibilityElementSnapshot> &elements)
{
    QStringList lines;
    for (const AccessibilityElementSnapshot &e : elements)
        lines.append(elementLine(e));
    return lines;
}

} // namespace

// One coroutine per action. Lives in execute()'s frame, so its references outlast every arm.
struct AppModel::ActionArms {
    // Reading through this reference is valid only while alive holds, so code that resumes from a
    // co_await tests alive or halted() first.
    AppModel &m;
    // Refers to execute()'s by-value parameter, which sits in that coroutine's frame and therefore
    // lasts until the awaited arm has finished.
    const AgentTask &task;
    CancelToken token;
    // Must be tested before any member of the model. halted() puts it first, so the short circuit
    // keeps the two flags from being read once the model is gone.
    JobGuard alive;
    // Initialised from m and token, which works because both are declared above it. Input steps
    // and the request to turn the bus on take their token from here, while inspections pass the
    // plain token.
    TaskHalt input{m, token};
    // Stays set for the rest of the task, so a later step that finds the bus off does not ask a
    // second time. failControl() also passes it on to the model.
    bool busAsked = false; // the desktop was asked to turn the accessibility bus on

    // Cancelled, stopped or paused (or the model gone): the run ends without acting.
    bool halted() const { return !alive || m.m_isTaskStopped || m.m_isTaskPaused; }
    // Finishes the task successfully. Pass false for shouldSpeak to keep the text from being
    // spoken, as reportOpening() does.
    void done(const QString &text, bool shouldSpeak = true) { m.complete(text, shouldSpeak); }
    void failed(const QString &text) { m.fail(text); }
    // Shared ending for failed desktop steps. The caller's fallback hint stands unless the error
    // is a ComputerControlError, in which case advice() decides the hint from both. Parameters are
    // taken by value because the coroutine can suspend while it still needs them.
    QCoro::Task<void> failControl(TaskError error, QString fallback)
    {
        // A refusal that says what helps needs no hint after it.
        if (const auto *control = error.as<ComputerControlError>())
            fallback = ComputerControlService::advice(*control, fallback);
        // The error is moved only here, after the pointer obtained from error.as() has been used,
        // since that pointer refers into it.
        co_await m.failComputerControl(std::move(error), std::move(fallback), busAsked);
    }
    // Runs a desktop step. Where it found the accessibility bus off and asking turned the bus
    // on, the step runs once more, so the user need not ask again.
    template <typename Step>
    auto onAccessibilityBus(Step step) -> decltype(step())
    {
        // The step is a callable and not a ready task, because a task can be awaited only once and
        // the retry needs a new one. The lambdas passed in capture by reference, which holds
        // because the calling coroutine stays suspended, with its locals intact, until this
        // returns.
        auto result = co_await step();
        // Four cases leave without a retry: success, a halted run, a bus already asked for in this
        // task, and an error other than the bus being off.
        if (result || halted() || busAsked || !isAccessibilityBusOff(result.error()))
            co_return result;
        // Set before the wait, so that the error report knows of the request even when the bus
        // stays off.
        busAsked = true;
        // The user may stop or pause during the request, so halted() is tested again before the
        // step is repeated. If the bus did not come on, the first error is still in result and
        // goes back to the caller.
        if (const bool on = co_await m.turnedAccessibilityOn(input.token()); on && !halted())
            result = co_await step();
        co_return result;
    }
    QCoro::Task<bool> refreshStatus()
    {
        // Control returns here after a wait, so the result is simply whether the run may go on.
        // Arms call this first when their message or action depends on the current application
        // state.
        co_await m.refreshComputerControlStatus(false);
        co_return !halted();
    }
    // The user's time to bring the target forward; false when the run must end. Doing what
    // it asks (clicking the field) is not a take-over: the check is armed when it ends.
    QCoro::Task<bool> countdown(int seconds, QString instruction)
    {
        // With no armed time set, moving the pointer to the target during the wait has nothing to
        // be measured against.
        m.m_userControlArmedAt.reset();
        co_await m.waitForUserToFocusTarget(seconds, std::move(instruction), token);
        // Only the guard is tested at this point, because the lines below write to the model. A
        // stop or pause is reported by the final return, after the take-over state has been put
        // back.
        if (!alive)
            co_return false;
        // The baseline is taken before arming, so that later movement is measured from where the
        // user left the pointer and not from where it was before the countdown.
        m.m_userControlBaseline = m.m_platform.screens.mouseLocation();
        m.m_userControlArmedAt = m.m_platform.clock.now();
        co_return !halted();
    }
    // The executor's own click or scroll moved the pointer: that is not the user taking over.
    void rebaseTakeover() { m.m_userControlBaseline = m.m_platform.screens.mouseLocation(); }
    // Clicks a numbered element; false when the run must end (a failure is reported first).
    QCoro::Task<bool> clickChecked(int elementID, QString fallback)
    {
        // The order after the click matters: first the guard, since the model may be gone; then
        // the baseline, since the pointer may have moved even if the click failed; then halted();
        // and the error last, so a stopped run reports nothing.
        const auto clicked =
            co_await onAccessibilityBus([&] { return m.m_computerControl.clickElement(elementID, input.token()); });
        if (!alive)
            co_return false;
        rebaseTakeover();
        if (halted())
            co_return false;
        if (!clicked) {
            // Converted to the general TaskError here, so that failControl() can receive errors
            // from different services through one type.
            const TaskError error = clicked.error();
            co_await failControl(error, std::move(fallback));
            co_return false;
        }
        co_return true;
    }
    // Numbers the visible elements afresh; false when the run must end (a failure is reported first).
    QCoro::Task<bool> inspectAgain(QString fallback)
    {
        // On success the new list replaces the one in the model. Element numbers shown earlier
        // then no longer count, as clicks are looked up in the stored list.
        auto inspected =
            co_await onAccessibilityBus([&] { return m.m_computerControl.inspectVisibleElements(18, token); });
        if (halted())
            co_return false;
        if (!inspected) {
            const TaskError error = inspected.error();
            co_await failControl(error, std::move(fallback));
            co_return false;
        }
        // The result is moved into the model, so inspected must not be read after this line.
        m.assign(Field::visibleElements, m.m_visibleElements, std::move(*inspected));
        co_return true;
    }
    // The note is saved either way: a folder the desktop could not show is only logged.
    QCoro::Task<void> showSaved(QString path)
    {
        // Nothing after this wait touches the model, so there is no guard test here. The caller
        // has to test halted() itself before it reports.
        const auto opened = co_await m.m_automation.openFile(path);
        if (!opened)
            qCWarning(lcDispatch) << "could not open" << path << ":" << opened.error().reason;
    }
    // A folder the arm made sure of, opened; either failure ends in the arm's own words.
    template <typename Folder>
    QCoro::Task<void> openFolder(Folder folder, QString failure, QString opened)
    {
        // Folder is any expected-like type that holds a path and whose error has message(), which
        // lets the notes and diagnostics arms share this code. A folder that could not be provided
        // ends the task before anything is opened.
        if (!folder) {
            failed(failure + folder.error().message());
            co_return;
        }
        // The path is kept because the success text appends it after the wait.
        const QString path = *folder;
        const auto shown = co_await m.m_automation.openFile(path);
        if (halted())
            co_return;
        if (!shown)
            failed(failure + shown.error().message());
        else
            done(opened + path);
    }
    // The application the request was made in, which every input went to.
    QString app() const { return m.m_computerControl.targetName().value_or(m.m_activeApplicationName); }
    QList<ChatAttachment> latestUserAttachments() const
    {
        // Walks from the newest message backwards and stops at the first one from the user, even
        // if it has no attachments. If the latest request has none and the one before had an
        // image, the result is empty, so old files are not sent again.
        for (auto it = m.m_messages.crbegin(); it != m.m_messages.crend(); ++it)
            if (it->role == ChatMessage::Role::user)
                return it->attachments;
        return {};
    }
    // The newest answer, not this task's own preview.
    QString latestAssistantText() const { return m.latestAnswerText(); }
    QCoro::Task<void> ask(QString prompt, QList<ChatAttachment> attachments)
    {
        // Finishing the task is left to askAI(), so arms that end here must not call done() or
        // failed() as well.
        co_await m.askAI(std::move(prompt), std::move(attachments), token);
    }

    // Opening things.
    // "Opened <what>.", not spoken, or the failure "I could not open <what>: <error>".
    QCoro::Task<void> reportOpening(QString what, QCoro::Task<std::expected<void, AutomationError>> opening)
    {
        // The opening task is handed in by the caller and moved into the await, as a QCoro task
        // cannot be copied. The text in what is a separate copy, used for both outcomes.
        const auto opened = co_await std::move(opening);
        if (halted())
            co_return;
        // The service's own error text follows the colon, so the user sees the cause along with
        // the name or address that was tried.
        if (!opened)
            failed(u"I could not open "_s + what + u": "_s + opened.error().message());
        else
            done(u"Opened "_s + what + u"."_s, false);
    }
    QCoro::Task<void> operator()(action::OpenApp a)
    {
        co_await reportOpening(a.name, m.m_automation.openApplication(a.name));
    }
    QCoro::Task<void> operator()(action::OpenWebsite a)
    {
        // The fully encoded form shows the address with its escapes, so a space in the path
        // appears as %20 in the message.
        co_await reportOpening(a.url.toString(QUrl::FullyEncoded), m.m_automation.openAddress(a.url));
    }
    QCoro::Task<void> operator()(action::BrowserSearch a)
    {
        const QString query = a.query;
        // The address is built by the browser service from the query. The failure text names this
        // address, while the success text repeats the words the user searched for.
        const QUrl url = m.m_browserUse.searchURL(query);
        const auto opened = co_await m.m_automation.openAddress(url);
        if (halted())
            co_return;
        if (!opened)
            failed(u"I could not open "_s + url.toString(QUrl::FullyEncoded) + u": "_s + opened.error().message());
        else
            done(u"Opened a browser search for: "_s + query + u"\n\nAfter the page loads, say: Inspect browser."_s);
    }
    QCoro::Task<void> operator()(action::CreateWebsite a)
    {
        // This call does not suspend, so its result can be examined without a halted() test. The
        // test comes after opening the site, which does wait.
        const auto built = m.m_websiteBuilder.createWebsite(a.prompt);
        if (!built) {
            failed(u"I could not create the website: "_s + built.error().message());
            co_return;
        }
        const WebsiteBuildResult site = *built;
        // Prepared before opening because both outcomes append it.
        const QString where = u"\n\nFolder:\n"_s + site.directory + u"\n\nMain file:\n"_s + site.indexFile;
        const auto shown = co_await m.m_websiteBuilder.openWebsite(site);
        if (halted())
            co_return;
        // Built but not shown: the user learns where it is, not that it opened.
        if (!shown)
            failed(u"I could not open the starter website: "_s + shown.error().message() + where);
        else
            done(u"Created a starter website and opened it for you."_s + where);
    }
    QCoro::Task<void> operator()(action::FocusApp a)
    {
        // A false result ends the task at once. The status is refreshed only after the focus
        // request, so it is read with the request already made.
        if (!m.m_computerControl.focusApplication(a.name)) {
            failed(u"I could not focus "_s + a.name + u". Make sure the app is already open, then try again."_s);
            co_return;
        }
        if (const bool goOn = co_await refreshStatus(); !goOn)
            co_return;
        done(u"Focused "_s + a.name + u"."_s);
    }
    QCoro::Task<void> operator()(action::Scroll a)
    {
        if (const bool goOn = co_await refreshStatus(); !goOn)
            co_return;
        // The wheel may take the pointer over the application and back: that is not the user
        // taking over either.
        const auto armedAt = std::exchange(m.m_userControlArmedAt, std::nullopt);
        // The take-over check is disarmed for this call, including the retry inside
        // onAccessibilityBus().
        const auto scrolled =
            co_await onAccessibilityBus([&] { return m.m_computerControl.scroll(a.direction, input.token()); });
        if (!alive)
            co_return;
        // Puts back the earlier armed time, unlike countdown(), which sets a new one. It must
        // happen before the halted() test: returning first would leave the check disarmed. An
        // empty value is restored as empty.
        m.m_userControlArmedAt = armedAt;
        rebaseTakeover();
        if (halted())
            co_return;
        if (!scrolled) {
            const TaskError error = scrolled.error();
            co_await failControl(error, kPermissionFallback);
            co_return;
        }
        done(u"Scrolled "_s + a.direction + u" in "_s + app() + u"."_s);
    }

    // Input actions, each after a countdown.
    QCoro::Task<void> operator()(action::ClickElement a)
    {
        // Kept at 64 bits so the comparison with an element's id widens the id instead of cutting
        // the index. Narrowed to 32 bits, 4294967297 would usually become 1 and match the first
        // element.
        const qint64 index = a.index;
        if (const bool goOn = co_await refreshStatus(); !goOn)
            co_return;
        // Returns a pointer into the model's list, valid only until that list is replaced. It is
        // therefore called again after an inspection, and its result is not used past the next
        // wait.
        const auto listed = [&]() -> const AccessibilityElementSnapshot * {
            for (const AccessibilityElementSnapshot &e : std::as_const(m.m_visibleElements))
                if (e.id == index)
                    return &e;
            return nullptr;
        };
        // A number already in the stored list keeps its meaning from the last listing. Inspecting
        // anyway could renumber the elements and make the user's number point to something else.
        if (!listed()) {
            if (const bool inspected = co_await inspectAgain(kRefreshFallback); !inspected)
                co_return;
        }
        // Can still be null after a new inspection. The label then falls back to text such as
        // "element #42", and the click itself decides whether that number exists.
        const AccessibilityElementSnapshot *element = listed();
        const QString label = element ? element->displayName() : u"element #"_s + QString::number(index);
        // The number of seconds in this text has to agree with the one passed to countdown()
        // below.
        const QString instruction = u"Focus the target app now. I will click "_s + label + u" in 2 seconds."_s;
        if (const bool goOn = co_await countdown(2, instruction); !goOn)
            co_return;
        // A number no element can have must not wrap onto one that exists.
        if (index < 0 || index > std::numeric_limits<int>::max()) {
            // Reported as an ordinary missing element through failControl(), so the user gets the
            // same kind of answer as for any other number that is not found.
            const TaskError missing = ComputerControlError::elementNotFound(index);
            co_await failControl(missing, kRefreshFallback);
            co_return;
        }
        // The cast cannot lose anything here, because the range was checked above. On false the
        // failure is already reported or the run has halted, so the arm just leaves.
        if (const bool clicked = co_await clickChecked(int(index), kRefreshFallback); !clicked)
            co_return;
        done(u"Clicked "_s + label + u" in "_s + app() + u"."_s);
    }
    QCoro::Task<void> operator()(action::OpenBrowserCandidate a)
    {
        // The index and kind are turned into a concrete element first, because the countdown text
        // needs its title and the click needs its elementID.
        auto candidate = co_await onAccessibilityBus([&] { return m.resolveBrowserCandidate(a.index, a.kind, token); });
        if (halted())
            co_return;
        if (!candidate) {
            const TaskError error = candidate.error();
            co_await failControl(error, kBrowserFallback);
            co_return;
        }
        const QString title = candidate->title;
        const int elementID = candidate->elementID;
        const QString instruction = u"Focus the browser now. I will open "_s + title + u" in 2 seconds."_s;
        if (const bool goOn = co_await countdown(2, instruction); !goOn)
            co_return;
        // Uses the browser hint, since a stale result is renewed by inspecting the browser again
        // and not by listing elements.
        if (const bool clicked = co_await clickChecked(elementID, kBrowserFallback); !clicked)
            co_return;
        done(u"Opened "_s + title + u"."_s);
    }
    QCoro::Task<void> operator()(action::TypeText a)
    {
        const QString text = a.text;
        if (const bool goOn = co_await refreshStatus(); !goOn)
            co_return;
        const QString instruction = u"Click the target text field now. I will type in 3 seconds."_s;
        if (const bool goOn = co_await countdown(3, instruction); !goOn)
            co_return;
        // Runs only after the countdown, because the text goes to whichever field has the focus at
        // that moment. The retry types the same text again, and only when the first try failed
        // with the bus off.
        const auto typed = co_await onAccessibilityBus(
            [&] { return m.m_computerControl.typeTextIntoFocusedField(text, input.token()); });
        if (halted())
            co_return;
        if (!typed) {
            const TaskError error = typed.error();
            co_await failControl(error, kPermissionFallback);
            co_return;
        }
        done(u"Typed into the focused field in "_s + app() + u"."_s);
    }
    QCoro::Task<void> operator()(action::PressShortcut a)
    {
        const QString shortcut = a.shortcut;
        if (const bool goOn = co_await refreshStatus(); !goOn)
            co_return;
        const QString instruction = u"Focus the target app now. I will press "_s + shortcut + u" in 2 seconds."_s;
        if (const bool goOn = co_await countdown(2, instruction); !goOn)
            co_return;
        // The shortcut goes to the application in front, hence the countdown before it. The string
        // is a local of this coroutine, so the lambda can refer to it across both attempts.
        const auto pressed =
            co_await onAccessibilityBus([&] { return m.m_computerControl.pressShortcut(shortcut, input.token()); });
        if (halted())
            co_return;
        if (!pressed) {
            const TaskError error = pressed.error();
            co_await failControl(error, kPermissionFallback);
            co_return;
        }
        done(u"Pressed "_s + shortcut + u" in "_s + app() + u"."_s);
    }

    // Inspection and reports.
    QCoro::Task<void> operator()(action::ReportActiveApp)
    {
        if (const bool goOn = co_await refreshStatus(); !goOn)
            co_return;
        done(u"You are currently using: "_s + app() + u"."_s);
    }
    QCoro::Task<void> operator()(action::ReportComputerControlStatus)
    {
        if (const bool goOn = co_await refreshStatus(); !goOn)
            co_return;
        done(u"Computer control status: "_s + m.m_computerControlStatus + u"\n\nActive app: "_s + app());
    }
    QCoro::Task<void> operator()(action::InspectVisibleElements)
    {
        if (const bool goOn = co_await refreshStatus(); !goOn)
            co_return;
        if (const bool inspected = co_await inspectAgain(kPermissionFallback); !inspected)
            co_return;
        // An empty list counts as a successful inspection and is explained in a sentence; errors
        // have already been handled inside inspectAgain().
        const QString body = m.m_visibleElements.isEmpty()
                                 ? u"I did not find useful clickable elements in "_s + app() + u"."_s
                                 : elementLines(m.m_visibleElements).join(u'\n');
        done(u"Visible UI elements in "_s + app() + u":\n\n"_s + body + u"\n\nTo click one, say: Click element 1."_s);
    }
    QCoro::Task<void> operator()(action::BrowserInspect)
    {
        if (const bool goOn = co_await refreshStatus(); !goOn)
            co_return;
        // The browser service may hold a control service of its own. If it returns null, the
        // model's service is used, so the reference below is bound in both cases.
        ComputerControlService *held = m.m_browserUse.computerControl();
        ComputerControlService &control = held ? *held : m.m_computerControl;
        auto inspected = co_await onAccessibilityBus([&] { return control.inspectVisibleElements(20, token); });
        if (halted())
            co_return;
        if (!inspected) {
            const TaskError error = inspected.error();
            co_await failControl(error, kPermissionFallback);
            co_return;
        }
        // Must come before the next assignment, which reads the candidates out of the stored
        // element list. Swapped, the candidates would describe the previous inspection.
        m.assign(Field::visibleElements, m.m_visibleElements, std::move(*inspected));
        m.assign(Field::browserCandidates, m.m_browserCandidates,
                 m.m_browserUse.readResultCandidates(m.m_visibleElements));
        QStringList lines;
        // Recognised results are preferred. Without any, the plain elements are listed, and if
        // those are missing too, the empty text is replaced by a sentence below.
        if (!m.m_browserCandidates.isEmpty()) {
            for (const BrowserResultCandidate &c : std::as_const(m.m_browserCandidates))
                lines.append(u"#"_s + QString::number(c.id) + u" "_s + toText(c.kind) + u": "_s + c.title);
        } else {
            lines = elementLines(m.m_visibleElements);
        }
        QString body = lines.join(u'\n');
        if (body.isEmpty())
            body = u"I could not find useful browser elements in "_s + app() + u"."_s;
        done(u"Browser results in "_s + app() + u":\n\n"_s + body
             + u"\n\nYou can say: Open result 1, or Click element 1 after you confirm."_s);
    }
    QCoro::Task<void> operator()(action::ListRunningApps)
    {
        // Read in one call without waiting, so no halted() test follows. An empty list is answered
        // with a normal completion and not as a failure.
        const QStringList names = m.m_computerControl.runningApplicationNames(20);
        if (names.isEmpty()) {
            done(u"I could not read the running app list."_s);
            co_return;
        }
        QStringList lines;
        for (const QString &name : names)
            lines.append(u"- "_s + name);
        done(u"Running apps:\n\n"_s + lines.join(u'\n'));
    }
    QCoro::Task<void> operator()(action::AdvancedComputerUseReport)
    {
        AdvancedComputerUseReport report = co_await m.m_computerControl.advancedReport();
        if (halted())
            co_return;
        // Taken before the report is moved into the model on the next line, after which the local
        // must not be read.
        const QString summary = report.summary();
        m.assign(Field::computerUseReport, m.m_computerUseReport, std::optional(std::move(report)));
        done(summary);
    }
    QCoro::Task<void> operator()(action::McpStatus)
    {
        // The text is stored in the model first and then reported from there, so the chat and the
        // stored field show the same status.
        m.assign(Field::mcpStatusText, m.m_mcpStatusText, MCPConnectorService::statusReport(m.m_mcpConnectors));
        done(m.m_mcpStatusText);
        // Without a co_await in the body, this statement is what makes the function a coroutine.
        // If it were removed, the function would no longer return a task, which std::visit needs
        // from every arm. The same goes for the other arms that end this way.
        co_return;
    }
    QCoro::Task<void> operator()(action::ListRoutines)
    {
        done(m.routineReport());
        co_return;
    }
    QCoro::Task<void> operator()(action::ShowLaunchReadiness)
    {
        done(m.launchReadinessChatSummary());
        co_return;
    }

    // Answers by the AI, which end the task themselves.
    QCoro::Task<void> operator()(action::ChatOnly)
    {
        // The prompt is the user's own text from the task, since this action carries no data.
        const QString prompt = task.userText;
        const QList<ChatAttachment> attachments = latestUserAttachments();
        co_await ask(prompt, attachments);
    }
    QCoro::Task<void> operator()(action::DraftOnly)
    {
        // The restriction is added to the prompt text itself, after the user's words, and the
        // user's attachments go along unchanged.
        const QString prompt = task.userText + u"\n\nDraft the requested text only. Do not publish or send anything."_s;
        const QList<ChatAttachment> attachments = latestUserAttachments();
        co_await ask(prompt, attachments);
    }
    QCoro::Task<void> operator()(action::LookAtScreen a)
    {
        const QString prompt = a.prompt;
        // Nothing is added to the chat message until the capture has succeeded and the run is
        // still active, so a failure or a stop leaves the message as it was.
        auto shot = co_await m.captureScreenAttachmentObject();
        if (halted())
            co_return;
        if (!shot) {
            failed(u"I could not look at the screen: "_s + shot.error().message()
                   + u" You can also use the camera button or drag a screenshot into chat."_s);
            co_return;
        }
        // The screenshot joins the user's message in the history, and is also passed to the AI in
        // its own list below. Only this image is sent, not other files of that message.
        m.attachToLatestUserMessage(*shot);
        m.appendLog(u"Captured screen for command: "_s + shot->name);
        const QList<ChatAttachment> attachments{*shot};
        const QString context =
            prompt
            + u"\n\nPlease use the attached screenshot as visual context. Be concise, describe the important visible "
              u"details, and suggest the next safe action."_s;
        const QString withContext = m.attachmentPromptText(context, attachments);
        co_await ask(withContext, attachments);
    }
    QCoro::Task<void> operator()(action::SummarizeClipboard a)
    {
        // An error ends the task here, before the log entry, so the log mentions a clipboard read
        // only when one took place.
        const auto clip = m.m_clipboard.readText(18'000);
        if (!clip) {
            failed(u"I could not read text from the clipboard: "_s + clip.error().message()
                   + u" Copy some text first, or paste it into Tavro Agent."_s);
            co_return;
        }
        m.appendLog(u"Read text clipboard on explicit user request."_s);
        // The clipboard text has to stay last: the instructions refer to "the clipboard text
        // below", and anything added after it would read as part of the content.
        const QString prompt = a.instruction
                         + u"\n\nThe user explicitly asked Tavro Agent to read the current clipboard. Summarize, "
                           u"explain, or transform only the clipboard text below. If it contains private or sensitive "
                           u"data, warn the user before suggesting sharing it.\n\nClipboard text:\n"_s
                         + *clip;
        // Left empty on purpose of the request: only the clipboard text goes out, not the
        // attachments of the latest message as in ChatOnly.
        const QList<ChatAttachment> none;
        co_await ask(prompt, none);
    }

    // Routines and the swarm.
    QCoro::Task<void> operator()(action::RunRoutine a)
    {
        const QUuid id = a.id;
        // The arm reports nothing afterwards; the outcome is left to the model's coroutine, which
        // receives the token so that it can be cancelled.
        co_await m.runRoutineByID(id, token);
    }
    QCoro::Task<void> operator()(action::CreateRoutine a)
    {
        // Created with the manual schedule. The prompt is only stored by this action and not run
        // as part of it.
        m.createRoutine(a.title, a.prompt, AgentRoutine::Schedule::manual);
        done(u"Created routine: "_s + a.title + u". It is off until you enable it in the Agents tab."_s);
        co_return;
    }
    QCoro::Task<void> operator()(action::RunSubagents a)
    {
        const QString prompt = a.prompt;
        co_await m.runSubagents(prompt, token);
    }

    // Notes and the clipboard.
    QCoro::Task<void> operator()(action::CopyLastAssistantMessage)
    {
        // Looked up before the clipboard is touched, so when there is no answer yet the clipboard
        // keeps what it held.
        const QString text = latestAssistantText();
        if (text.isEmpty()) {
            failed(u"I do not have an assistant reply to copy yet. Ask me something first, then say: Copy your last "
                   u"answer."_s);
            co_return;
        }
        if (const auto written = m.m_clipboard.writeText(text); !written) {
            failed(u"I could not copy my last reply: "_s + written.error().message());
            co_return;
        }
        m.appendLog(u"Copied latest assistant reply to clipboard on explicit user request."_s);
        done(u"Copied my last reply to the clipboard."_s);
    }
    QCoro::Task<void> operator()(action::SaveLastAssistantMessage)
    {
        const QString text = latestAssistantText();
        if (text.isEmpty()) {
            failed(u"I do not have an assistant reply to save yet. Ask me something first, then say: Save your last "
                   u"answer."_s);
            co_return;
        }
        // The time comes from the platform clock, the same source the take-over check uses, and
        // not from the system directly.
        const auto saved = m.m_noteWriter.save(u"Tavro Agent Answer"_s, text, m.m_platform.clock.now());
        if (!saved) {
            failed(u"I could not save my last reply as a note: "_s + saved.error().message());
            co_return;
        }
        m.appendLog(u"Saved latest assistant reply to note: "_s + saved->file);
        const QString file = saved->file;
        // Opens the folder that holds the note, while the message below names the file. The note
        // is already on disk, so a halt during this wait drops only the message.
        co_await showSaved(saved->directory);
        if (halted())
            co_return;
        done(u"Saved my last reply as a note.\n\nFile:\n"_s + file);
    }
    QCoro::Task<void> operator()(action::OpenNotesFolder)
    {
        co_await openFolder(m.m_noteWriter.ensureNotesDirectory(), u"I could not open the notes folder: "_s,
                            u"Opened your Tavro Agent notes folder.\n\nFolder:\n"_s);
    }
    QCoro::Task<void> operator()(action::ListNotes)
    {
        auto notes = m.m_noteWriter.listNotes(8);
        if (!notes) {
            failed(u"I could not list saved notes: "_s + notes.error().message());
            co_return;
        }
        // Stored before the empty test, so an empty result also clears a list left from an earlier
        // request.
        m.assign(Field::recentNotes, m.m_recentNotes, std::move(*notes));
        if (m.m_recentNotes.isEmpty()) {
            done(u"You do not have saved Tavro Agent notes yet. Say: Save your last answer as a note."_s);
            co_return;
        }
        QStringList entries;
        // Numbering starts at 1 for the reader: the note at position 0 is printed as "1. title",
        // with its file indented on the next line.
        for (qsizetype i = 0; i < m.m_recentNotes.size(); ++i) {
            const SavedNoteSummary &note = m.m_recentNotes.at(i);
            entries.append(QString::number(i + 1) + u". "_s + note.title + u"\n   "_s + note.file);
        }
        done(u"Recent Tavro Agent notes:\n\n"_s + entries.join(u"\n\n"_s));
    }
    QCoro::Task<void> operator()(action::OpenNote a)
    {
        // The error already explains what was wrong with the number, and the text added below
        // tells the user how to get a valid one.
        const auto note = m.resolveNote(a.index);
        if (!note) {
            failed(note.error().message() + u" Say: List my saved notes, then ask me to open one."_s);
            co_return;
        }
        const SavedNoteSummary found = *note;
        const auto opened = co_await m.m_automation.openFile(found.file);
        if (halted())
            co_return;
        if (!opened)
            failed(u"I could not open note "_s + found.title + u": "_s + opened.error().message());
        else
            done(u"Opened note "_s + found.title + u".\n\nFile:\n"_s + found.file);
    }
    QCoro::Task<void> operator()(action::ReadNote a)
    {
        // Shared by both failures of this arm: a number that matches no note, and a note that
        // cannot be read.
        const QString advice = u" Say: List my saved notes, then ask me to read one."_s;
        const auto note = m.resolveNote(a.index);
        if (!note) {
            failed(note.error().message() + advice);
            co_return;
        }
        const auto body = m.m_noteWriter.read(*note, 12'000);
        if (!body) {
            failed(body.error().message() + advice);
            co_return;
        }
        done(u"Note "_s + note->title + u":\n\n"_s + *body);
    }

    // Diagnostics.
    QCoro::Task<void> operator()(action::ExportDiagnosticsReport)
    {
        // An empty result means the export failed, and the reason is then read from
        // m_diagnosticsExportStatus. The halted() test comes first because that field belongs to
        // the model.
        const std::optional<QString> file = co_await m.exportDiagnosticsReport();
        if (halted())
            co_return;
        if (!file) {
            failed(u"I could not export the diagnostics report. "_s + m.m_diagnosticsExportStatus);
            co_return;
        }
        QString text = u"Exported Tavro Agent diagnostics.\n\nFile:\n"_s + *file;
        // The report exists at this point, so a folder that could not be shown only adds a
        // sentence and the task still completes.
        if (!m.diagnosticsFolderFailure().isEmpty())
            text += u"\n\nI could not open its folder: "_s + text::asSentence(m.diagnosticsFolderFailure());
        done(text);
    }
    QCoro::Task<void> operator()(action::OpenDiagnosticsFolder)
    {
        co_await openFolder(m.diagnosticsDirectoryURL(), u"I could not open the diagnostics folder: "_s,
                            u"Opened your Tavro Agent diagnostics folder.\n\nFolder:\n"_s);
    }

    // Refusal: a completion, not a failure.
    QCoro::Task<void> operator()(action::NeedsConfirmation)
    {
        done(u"I will not perform that high-risk action automatically.\n\nI can help draft the text, prepare a "
             u"checklist, or guide you step by step, but sending, publishing, buying, deleting, submitting "
             u"applications, changing accounts, or sharing private data must stay under your direct control."_s);
        co_return;
    }
};

QCoro::Task<void> AppModel::execute(AgentTask task, CancelToken token)
{
    // Leaves before anything changes: a task cancelled ahead of its start is not marked as running
    // and does not alter the status or the steps.
    if (token.isCancelled())
        co_return;
    updateActiveTaskHistory(TaskHistoryEntry::State::running, u"Running now."_s);
    // A confirmed task or a routine starts here without being planned first.
    leavePausedVoiceState();
    assign(Field::status, m_status, AppStatus::working);
    assign(Field::activeTaskTitle, m_activeTaskTitle, std::optional<QString>(task.explanation));
    // Must be in place before the loop below, which updates these entries by the index of the
    // task's step.
    assign(Field::taskRunSteps, m_taskRunSteps, m_taskRunner.makeSteps(task));
    // The take-over check reads these as soon as the cursor shows.
    m_userControlBaseline = m_platform.screens.mouseLocation();
    // Arms the check 1.5 seconds ahead instead of at once: a task starting at 10:00:00.0 gets an
    // armed time of 10:00:01.5. A countdown later replaces this value.
    m_userControlArmedAt = m_platform.clock.now().addMSecs(1500);
    const bool cursor = showsAICursor(task.action);
    assign(Field::aiCursorVisible, m_aiCursorVisible, cursor);

    // Aggregate initialisation, so the values follow the order of the members: model, task, token,
    // guard. The remaining two take their defaults. Reordering the members means changing this
    // line too.
    ActionArms arms{*this, task, token, guard(token)};
    // Moves the displayed steps along and performs nothing itself; the action runs once, after the
    // loop. A task without steps goes straight to it.
    for (qsizetype i = 0; i < task.steps.size(); ++i) {
        // A halted run leaves the remaining steps in the state they have, and the action below is
        // never reached.
        if (arms.halted())
            co_return;
        updateTaskStep(i, TaskRunStep::State::running, u"Working"_s);
        assign(Field::currentActivity, m_currentActivity, std::optional<QString>(task.steps.at(i)));
        appendLog(u"Step: "_s + task.steps.at(i));
        if (cursor) {
            // The only wait in the loop, so the guard is tested again right after it, before the
            // step is updated through the model.
            co_await animateAICursor(int(i), token);
            if (arms.halted())
                co_return;
        }
        updateTaskStep(i, TaskRunStep::State::completed, u"Done"_s);
    }
    // The object is passed as an lvalue, so the arm works on this one and not on a copy. Awaiting
    // the arm keeps the object and the task alive until it ends. std::visit needs an overload for
    // each action type with the same return type, so an action type without an arm does not
    // compile.
    co_await std::visit(arms, task.action.value());
}

} // namespace tavro
