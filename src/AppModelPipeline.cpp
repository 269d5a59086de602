/*
 * Carries a request from the user's words to its end. The words are planned, the plan is recorded
 * in the history and shown, and then it either runs or waits for Confirm or Cancel. Pause, stop,
 * completion and failure update the same status, step list and history entry. One ID marks the
 * active history entry; it must be released before a newer task takes it over. Coroutines test a
 * guard after they resume, because their job may have been cancelled while they were suspended.
 */
#include "AppModel.h"

#include "core/Clock.h"
#include "core/TextUtils.h"
#include "core/WorkerCall.h"
#include "platform/Screens.h"
#include "services/AgentPlanner.h"
#include "services/BrowserUseService.h"
#include "services/CommandGrammar.h"
#include "services/ComputerControlService.h"
#include "services/NoteWriterService.h"
#include "services/SpeechInputService.h"
#include "services/SpeechOutputService.h"
#include "services/TaskHistoryStore.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tavro {

namespace {
// complete() and fail() pass these to scheduleStatusReset(): the completed status stays for four
// seconds and the failed one for eight, before it goes back to idle.
constexpr auto kCompleteResetDelay = 4000ms;
constexpr auto kFailResetDelay = 8000ms;
constexpr auto kCursorFrameDelay = 12ms;
// With 12 ms after each frame, 25 frames take at least 300 ms. The last frame has index 24, which
// is why the animation divides by one less than this.
constexpr int kCursorFrames = 25;
constexpr auto kCountdownTick = 1000ms;
constexpr double kTakeoverDistance = 80.0;
// The longest message a history summary keeps.
constexpr qsizetype kSummaryLimit = 4000;

const QString kPermissionFailureText =
    u"Tavro needs the accessibility bus on before it can control the browser.\n"
    "\n"
    "Do this once:\n"
    "1. Open Safety in the main window.\n"
    "2. Click Grant Permission.\n"
    "3. If it stays off, turn on assistive technologies in the desktop's accessibility settings.\n"
    "4. Restart the browser, so its pages show on the accessibility bus.\n"
    "5. Reopen Tavro Agent, then run Inspect browser again."_s;

// Such plans are not shown as a preview, are not held back because of doubtful hearing, and are
// accepted from a continuation request.
bool isAnswerOnly(const AgentAction &action)
{
    return action.kind() == ActionKind::chatOnly || action.kind() == ActionKind::draftOnly;
}

QString riskSentence(AgentTask::RiskLevel risk)
{
    // Has no default, so the compiler can warn when a new risk level lacks a sentence. The return
    // after the switch covers a value outside the enumerators.
    switch (risk) {
    case AgentTask::RiskLevel::high:
        return u"Could send, publish, buy, delete, change accounts, or expose private data."_s;
    case AgentTask::RiskLevel::medium:
        return u"Touches apps, files, UI, typing, clicking, or saved local data."_s;
    case AgentTask::RiskLevel::low:
        return u"Safe response, draft, summary, or basic navigation."_s;
    }
    return {};
}
} // namespace

// Runs as the current job: plans the words, then either leaves the plan waiting or executes it.
// The arguments are taken by value because the coroutine can still be using them after its caller
// has returned.
QCoro::Task<void> AppModel::handleUserText(QString text, QList<ChatAttachment> attachments,
                                           std::optional<HeardRequest> heard,
                                           std::optional<RunningApplication> target, CancelToken token)
{
    // Tested again after each planRequest(), since a newer request may have cancelled this job
    // while the planner worked; going on would overwrite the newer plan.
    const JobGuard alive = guard(token);
    if (!alive)
        co_return;
    // What the user was in as they asked: the request's inputs go there, wherever focus
    // moves once Tavro's windows shrink or hide.
    if (target)
        m_computerControl.holdTarget(*target);
    else
        m_computerControl.holdTarget();
    leavePausedVoiceState();
    assign(Field::status, m_status, AppStatus::thinking);
    assign(Field::currentActivity, m_currentActivity,
           m_isConversationMode ? u"Listening and preparing a spoken reply..."_s : u"Answering..."_s);

    // The planner reads the user's words and the attachment notes apart.
    QString notes;
    if (!attachments.isEmpty()) {
        // The prompt is expected to be the user's text with the notes behind it. For "Sum this"
        // and a prompt of "Sum this" plus a list of files, the notes are just that list. If the
        // prompt starts otherwise, the notes stay empty.
        const QString prompt = attachmentPromptText(text, attachments);
        if (prompt.startsWith(text))
            notes = prompt.sliced(text.size());
    }
    AgentTask plan = co_await planRequest(text, notes, m_safetyMode);
    if (!alive)
        co_return;
    // Archived words are model output as often as not; they may only be answered.
    if (isContinuationRequest(text) && !isAnswerOnly(plan.action)) {
        // The first plan is dropped before it is recorded or shown, so the history gets one entry
        // for the request, that of the answering plan.
        plan = co_await planRequest(text, notes, SafetyMode::chatOnly);
        if (!alive)
            co_return;
    }

    // When the plan waits, this job ends here. confirmPendingTask() later starts a new one for the
    // same plan.
    if (holdForConfirmation(plan, heard))
        co_return;
    co_await execute(plan, token);
}

// Records and shows the plan, and returns true if it now waits for the user. The plan is changed
// in place: doubtful hearing sets requiresConfirmation, which the history entry, the preview and
// the caller then all see.
bool AppModel::holdForConfirmation(AgentTask &plan, const std::optional<HeardRequest> &heard)
{
    // Misheard speech never acts unasked: whatever the safety mode, a spoken request that
    // does more than answer, list or read waits unless it was heard for near certain.
    if (heard && !heard->nearlyCertain && plan.riskLevel != AgentTask::RiskLevel::low && !isAnswerOnly(plan.action))
        plan.requiresConfirmation = true;
    const QString heardLine = heard && plan.requiresConfirmation ? u"I heard: "_s + heard->text + u"\n"_s : QString();
    // Stored before the heard line is put in front of the explanation: confirmPendingTask() takes
    // the plan from here to run it without that line.
    assign(Field::latestPlan, m_latestPlan, plan);
    recordTaskPlanned(plan);
    // The heard line already ends in a newline, so one more leaves a blank line between it and the
    // preview.
    if (!isAnswerOnly(plan.action))
        appendNotice(heardLine + (heardLine.isEmpty() ? QString() : u"\n"_s) + actionPreview(plan));
    if (!plan.requiresConfirmation)
        return false;
    // What the confirmation shows; Confirm runs the plan as planned.
    AgentTask waiting = plan;
    // Just the explanation differs; the ID stays the same, and confirmPendingTask() uses it to
    // find the plan in m_latestPlan.
    waiting.explanation = heardLine + plan.explanation;
    assign(Field::currentActivity, m_currentActivity, std::nullopt);
    assign(Field::pendingConfirmation, m_pendingConfirmation, waiting);
    assign(Field::status, m_status, AppStatus::waitingForConfirmation);
    listenAgainAfterSilentTurn();
    return true;
}

// Hands out the heard request once, and only for exactly the text that was heard. If the user has
// edited the words, they count as typed.
std::optional<AppModel::HeardRequest> AppModel::takeHeardSend(const QString &text)
{
    // The exchange empties the member before the comparison, so a request that does not match is
    // dropped too and cannot attach itself to a later message.
    std::optional<HeardRequest> heard = std::exchange(m_heardSend, std::nullopt);
    if (heard && heard->text != text)
        return std::nullopt;
    return heard;
}

void AppModel::offerHeardRoutine(const AgentRoutine &routine, const HeardRequest &heard)
{
    // The running job goes first: holdForConfirmation() replaces the active history entry and the
    // status, which that job could otherwise still change.
    m_currentTask.cancel();
    assign(Field::isTaskStopped, m_isTaskStopped, false);
    assign(Field::isTaskPaused, m_isTaskPaused, false);
    appendLog(u"Routine heard and waiting for confirmation: "_s + routine.title);
    AgentTask task = routineTask(routine, false);
    holdForConfirmation(task, heard);
}

// Turns a heard memory into a waiting task. The text to keep is held aside in m_heardMemory, and
// rememberConfirmed() stores it once the user agrees.
void AppModel::offerHeardMemory(const QString &text, UserMemoryEntry::Category category, const HeardRequest &heard)
{
    m_currentTask.cancel();
    assign(Field::isTaskStopped, m_isTaskStopped, false);
    assign(Field::isTaskPaused, m_isTaskPaused, false);
    AgentTask task = memoryTask(heard.text, text, category);
    holdForConfirmation(task, heard);
    // The task ID ties the memory to this one confirmation, so confirming another task does not
    // store it.
    m_heardMemory = HeardMemory{task.id, text, category};
    appendLog(u"Memory heard and waiting for confirmation."_s);
}

// Returns true if the confirmed task was a heard memory, which is then fully dealt with here;
// confirmPendingTask() must not execute it as well.
bool AppModel::rememberConfirmed(QUuid taskID)
{
    if (!m_heardMemory || m_heardMemory->task != taskID)
        return false;
    // Emptied before remember() runs, so the same memory cannot be taken a second time.
    const HeardMemory memory = *std::exchange(m_heardMemory, std::nullopt);
    remember(memory.text, memory.category);
    finishActiveTaskHistory(TaskHistoryEntry::State::completed, rememberedText(memory.text, memory.category));
    assign(Field::status, m_status, AppStatus::idle);
    assign(Field::currentActivity, m_currentActivity, std::nullopt);
    listenAgainAfterSilentTurn();
    return true;
}

// Plans a short request on the calling thread and a long one on a worker. A caller must test its
// guard after awaiting this, as the worker path suspends.
QCoro::Task<AgentTask> AppModel::planRequest(QString text, QString notes, SafetyMode safetyMode)
{
    // The two sizes are added, so a short question with long attachment notes goes to the worker
    // as well. A total equal to the limit does too.
    if (text.size() + notes.size() < kLongRequestSize)
        co_return m_planner.plan(text, notes, safetyMode);
    // The planner keeps no state: the worker has a copy of its own.
    auto call = startOnWorker([planner = m_planner, text, notes, safetyMode] {
        return planner.plan(text, notes, safetyMode);
    }, u"planner"_s);
    co_return co_await workerResult(call);
}

void AppModel::recordTaskPlanned(const AgentTask &task)
{
    // Must come before the new ID is set: it closes the entry that m_activeTaskHistoryID still
    // names, and after the change it would cancel the new task instead.
    releaseActiveTaskHistory();
    const TaskHistoryEntry entry = TaskHistoryEntry::planned(task, m_platform.clock.now());
    m_activeTaskHistoryID = entry.id;
    QList<TaskHistoryEntry> history = m_taskHistory;
    TaskHistoryStore::insert(history, entry);
    assign(Field::taskHistory, m_taskHistory, std::move(history));
    // A failed write is logged and reported; the list in memory stays and the next change rewrites it.
    m_taskHistoryStore.save(m_taskHistory);
}

// Closes the entry of a task that is being replaced. An entry that has already completed, failed
// or been cancelled keeps its state and summary; just the ID is let go.
void AppModel::releaseActiveTaskHistory()
{
    if (!m_activeTaskHistoryID)
        return;
    // The task whose place a newer one takes ends there: cancelled with its job, or with
    // its confirmation dropped. A paused one too: the newer task clears the pause, so it
    // can never resume.
    const auto entry = std::ranges::find_if(m_taskHistory, [&](const TaskHistoryEntry &e) {
        return e.id == *m_activeTaskHistoryID;
    });
    using State = TaskHistoryEntry::State;
    // The update puts a new list in place of m_taskHistory, so the iterator must not be used after
    // it.
    if (entry != m_taskHistory.cend() && (entry->state == State::planned || entry->state == State::running ||
                                          entry->state == State::waitingForConfirmation ||
                                          entry->state == State::paused))
        updateActiveTaskHistory(State::cancelled, u"Cancelled: a newer request took its place."_s);
    m_activeTaskHistoryID.reset();
}

// Builds the text shown before a task runs or waits. The heading above the steps is the part that
// changes: a request to confirm, or just "Plan:".
QString AppModel::actionPreview(const AgentTask &task)
{
    QStringList steps;
    // Steps are numbered from 1 for the reader, while updateTaskStep() counts from 0: the line "1.
    // ..." is index 0 there.
    for (qsizetype i = 0; i < task.steps.size(); ++i)
        steps.append(QString::number(i + 1) + u". "_s + task.steps[i]);
    return task.explanation + u"\n"_s + u"\nIntent: "_s + toText(task.category) + u"\nRisk: "_s +
           toText(task.riskLevel) + u" - "_s + riskSentence(task.riskLevel) + u"\nTools: "_s +
           task.requiredTools.join(u", "_s) + u"\nExpected result: "_s + task.expectedResult +
           u"\nFallback: "_s + task.fallback +
           (task.requiresConfirmation ? u"\n\nBefore I do it, please confirm:\n"_s : u"\n\nPlan:\n"_s) +
           steps.join(u"\n"_s);
}

// Does nothing without a waiting task, so a second Confirm cannot run the same task twice: the
// first one clears m_pendingConfirmation.
void AppModel::confirmPendingTask()
{
    if (!m_pendingConfirmation)
        return;
    // A copy, because the member it comes from is cleared below while the task is still needed.
    AgentTask task = *m_pendingConfirmation;
    // The confirmation may show what was heard; the task runs as it was planned.
    if (m_latestPlan && m_latestPlan->id == task.id)
        task = *m_latestPlan;
    assign(Field::pendingConfirmation, m_pendingConfirmation, std::nullopt);
    assign(Field::isTaskPaused, m_isTaskPaused, false);
    // Left set, this flag or the paused one would make animateAICursor() and
    // waitForUserToFocusTarget() return at their first check.
    assign(Field::isTaskStopped, m_isTaskStopped, false);
    // Comes before rememberConfirmed(), which finishes the entry and releases its ID; in the other
    // order a memory task would not pass through the running state.
    updateActiveTaskHistory(TaskHistoryEntry::State::running, u"Confirmed by user and running."_s);
    appendLog(u"User confirmed task: "_s + task.explanation);
    if (rememberConfirmed(task.id))
        return;
    // The planning job has finished by now, so it is replaced, not cancelled.
    m_currentTask.replace([this, task](CancelToken token) { return execute(task, token); });
}

// A paused task does not count, so while one is paused giveFocusToTask() refuses and
// userTurnedToAssistant() notes nothing.
bool AppModel::taskRunsOrWaits() const
{
    switch (m_status) {
    case AppStatus::thinking:
    case AppStatus::waitingForConfirmation:
    case AppStatus::working:
        return true;
    default:
        return false;
    }
}

// True means that giving back the focus was started, not that the target has it already: the work
// goes on in m_focusReturnTask.
bool AppModel::giveFocusToTask()
{
    if (!taskRunsOrWaits() || !m_computerControl.heldTarget())
        return false;
    m_focusReturnTask.start([this](CancelToken token) { return m_computerControl.giveFocusToTarget(token); });
    return true;
}

void AppModel::userTurnedToAssistant()
{
    if (taskRunsOrWaits())
        m_computerControl.noteUserTurn();
}

void AppModel::cancelPendingTask()
{
    // Read before the member is cleared. Without it, a cancel with nothing waiting would mark some
    // other active entry as cancelled.
    const bool waited = m_pendingConfirmation.has_value();
    assign(Field::pendingConfirmation, m_pendingConfirmation, std::nullopt);
    // The heard memory goes with its confirmation, so text the user turned down is not kept
    // around.
    m_heardMemory.reset();
    assign(Field::status, m_status, AppStatus::idle);
    assign(Field::currentActivity, m_currentActivity, std::nullopt);
    appendNotice(u"Cancelled. I did not take that action."_s);
    // Without a waiting task there is nothing of which this is the end.
    if (waited)
        finishActiveTaskHistory(TaskHistoryEntry::State::cancelled, u"Cancelled before running."_s);
    appendLog(u"User cancelled pending task."_s);
    listenAgainAfterSilentTurn();
}

// Ends the work first and changes the visible state after that, so a job that is being stopped
// does not write over it. The history entry is finished, not just updated, so later events leave
// it as stopped.
void AppModel::stopAll()
{
    m_currentTask.cancel();
    // A reset still counting down from complete() or fail() would otherwise turn the stopped
    // status set below into idle, because resetStatusAfter() accepts that status too.
    m_statusResetTask.cancel();
    invalidateSpeechSession();
    // From here on the number differs from one taken before the stop, so work that remembers the
    // old number can be told apart.
    ++m_listeningSessionGeneration;

    assign(Field::isListening, m_isListening, false);
    assign(Field::isSpeaking, m_isSpeaking, false);
    assign(Field::isConversationMode, m_isConversationMode, false);
    // Stays set after this call; the cursor animation and the focus countdown test it between
    // their waits and return.
    assign(Field::isTaskStopped, m_isTaskStopped, true);
    assign(Field::isTaskPaused, m_isTaskPaused, false);
    assign(Field::pendingConfirmation, m_pendingConfirmation, std::nullopt);
    assign(Field::aiCursorVisible, m_aiCursorVisible, false);
    assign(Field::currentActivity, m_currentActivity, std::nullopt);
    assign(Field::activeTaskTitle, m_activeTaskTitle, std::nullopt);
    markUnfinishedTaskSteps(TaskRunStep::State::blocked, u"Stopped by user"_s);

    m_silenceTask.cancel();
    m_listeningTimeoutTask.cancel();
    m_speechInput.stop();
    m_speechOutput.stop(false);

    assign(Field::status, m_status, AppStatus::stopped);
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::stopped);
    assign(Field::voiceHint, m_voiceHint, u"Stopped."_s);

    appendNotice(u"Stopped. You are in control."_s);
    finishActiveTaskHistory(TaskHistoryEntry::State::cancelled, u"Stopped by user."_s);
    appendLog(u"Emergency stop pressed."_s);
}

void AppModel::pauseTask()
{
    // Paused once is paused: a second press has nothing more to stop or say.
    if (m_isTaskPaused)
        return;
    // The job itself is not cancelled. The cursor animation and the focus countdown see this flag
    // at their next check and return. A waiting confirmation is left in place for resumeTask().
    assign(Field::isTaskPaused, m_isTaskPaused, true);
    assign(Field::isTaskStopped, m_isTaskStopped, false);
    assign(Field::status, m_status, AppStatus::paused);
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::paused);
    assign(Field::voiceHint, m_voiceHint, u"Paused."_s);
    assign(Field::aiCursorVisible, m_aiCursorVisible, false);
    assign(Field::currentActivity, m_currentActivity, std::nullopt);
    markUnfinishedTaskSteps(TaskRunStep::State::blocked, u"Paused"_s);
    appendNotice(u"Paused. Move the real mouse or press Stop anytime. Say Continue when you want me to resume."_s);
    // Updated, not finished: the ID stays active, so resumeTask() can set the entry back to
    // waiting, or a newer request can close it as cancelled.
    updateActiveTaskHistory(TaskHistoryEntry::State::paused, u"Paused by user."_s);
    appendLog(u"Task paused."_s);
    listenAgainAfterSilentTurn();
}

// Lifts the pause but starts no work. A task that was waiting for confirmation waits again;
// otherwise the user is asked for the next command.
void AppModel::resumeTask()
{
    if (!m_isTaskPaused) {
        appendNotice(u"There is no paused task to resume."_s);
        listenAgainAfterSilentTurn();
        return;
    }
    assign(Field::isTaskPaused, m_isTaskPaused, false);
    leavePausedVoiceState();
    if (m_pendingConfirmation) {
        // Nothing ran while it was paused: the task still waits for Confirm or Cancel.
        assign(Field::status, m_status, AppStatus::waitingForConfirmation);
        updateActiveTaskHistory(TaskHistoryEntry::State::waitingForConfirmation, TaskHistoryEntry::waitingSummary());
        appendNotice(u"Ready. The waiting task still needs your confirmation."_s);
    } else {
        assign(Field::status, m_status, AppStatus::idle);
        appendNotice(u"Ready. Please give the next command or repeat the task you want me to continue."_s);
    }
    appendLog(u"Task resume requested."_s);
    listenAgainAfterSilentTurn();
}

// Brings the voice state out of a pause. In any other voice state it does nothing, so it can be
// called at the start of every request.
void AppModel::leavePausedVoiceState()
{
    if (m_voiceTurnState != VoiceTurnState::paused)
        return;
    assign(Field::voiceTurnState, m_voiceTurnState, VoiceTurnState::idle);
    // Replaced only while it is still the hint pauseTask() set; a newer hint from elsewhere is
    // kept.
    if (m_voiceHint == u"Paused."_s)
        assign(Field::voiceHint, m_voiceHint, m_isConversationMode ? u"Ready for your reply."_s : u"Voice ready."_s);
}

void AppModel::pauseIfUserMovedMouse()
{
    // The mouse counts as a takeover just while a task works with the cursor shown and a starting
    // point is known. pauseTask() ends both of the first two, so a takeover is reported once.
    if (m_status != AppStatus::working || !m_aiCursorVisible || !m_userControlBaseline)
        return;
    // Movement before the armed time is ignored, and without an armed time the check is off.
    if (!m_userControlArmedAt || m_platform.clock.now() < *m_userControlArmedAt)
        return;
    const QPointF mouse = m_platform.screens.mouseLocation();
    const QPointF delta = mouse - *m_userControlBaseline;
    // Straight-line distance from the starting point: a move of (60, 50) is about 78 and is
    // ignored, while (60, 60) is about 85 and pauses. Exactly 80 does not pause yet.
    if (std::hypot(delta.x(), delta.y()) <= kTakeoverDistance)
        return;
    pauseTask();
    appendLog(u"Task paused because the real mouse moved."_s);
}

namespace {
// Built on first use and then shared. isStopCommand() and spokenCommands() both read it, so a word
// added here reaches both.
const QStringList &stopWords()
{
    static const QStringList words{u"stop"_s,       u"cancel"_s,     u"emergency stop"_s,
                                   u"stop tavro"_s, u"stop agent"_s, u"stop talking"_s};
    return words;
}
const QStringList &pauseWords()
{
    static const QStringList words{u"pause"_s, u"pause task"_s, u"take over"_s, u"let me take over"_s};
    return words;
}
const QStringList &resumeWords()
{
    static const QStringList words{u"continue"_s, u"resume"_s};
    return words;
}
} // namespace

bool AppModel::isStopCommand(const QString &text)
{
    // Compares whole entries, not parts: "stop" matches, while "stop the music" does not and stays
    // an ordinary request.
    return stopWords().contains(text::trimmedOfPunctuation(text));
}

bool AppModel::isPauseCommand(const QString &text)
{
    return pauseWords().contains(text::trimmedOfPunctuation(text));
}

bool AppModel::isResumeCommand(const QString &text)
{
    // Compares the text as given, so the caller has to trim and lower-case it first: "continue"
    // matches, "Continue." does not.
    return resumeWords().contains(text);
}

ModelCommands AppModel::spokenCommands()
{
    // Stop, pause and resume words form one group, 12 entries from lists of 6, 4 and 2; the memory
    // and routine words stay in groups of their own.
    return ModelCommands{stopWords() + pauseWords() + resumeWords(), memoryCommandWords(), routineCommandWords()};
}

// Changes the active entry and keeps it active, so it suits steps on the way. For the end of a
// task use finishActiveTaskHistory(), which also releases the ID.
void AppModel::updateActiveTaskHistory(TaskHistoryEntry::State state, const QString &summary)
{
    if (!m_activeTaskHistoryID)
        return;
    QList<TaskHistoryEntry> history = m_taskHistory;
    // Works on a copy: if the store finds nothing to update, neither the list in memory nor the
    // file is touched.
    if (!TaskHistoryStore::update(history, *m_activeTaskHistoryID, state, text::capped(summary, kSummaryLimit),
                                  m_platform.clock.now()))
        return;
    assign(Field::taskHistory, m_taskHistory, std::move(history));
    m_taskHistoryStore.save(m_taskHistory);
}

void AppModel::finishActiveTaskHistory(TaskHistoryEntry::State state, const QString &summary)
{
    // Has to come before the reset, since the update finds its entry by that ID. With no active ID
    // both lines do nothing.
    updateActiveTaskHistory(state, summary);
    // A later stop, pause or routine run must not rewrite how this task ended.
    m_activeTaskHistoryID.reset();
}

void AppModel::updateTaskStep(qsizetype index, TaskRunStep::State state, const QString &detail)
{
    // An index outside the list is ignored, for example when a plan has more steps than the list
    // shown.
    if (index < 0 || index >= m_taskRunSteps.size())
        return;
    QList<TaskRunStep> steps = m_taskRunSteps;
    steps[index].state = state;
    steps[index].detail = detail;
    assign(Field::taskRunSteps, m_taskRunSteps, std::move(steps));
}

void AppModel::markUnfinishedTaskSteps(TaskRunStep::State state, const QString &detail)
{
    QList<TaskRunStep> steps = m_taskRunSteps;
    for (TaskRunStep &step : steps) {
        // Steps that have already ended keep their own state and detail, so a failure at step 3
        // does not rewrite steps 1 and 2.
        if (step.isUnfinished()) {
            step.state = state;
            step.detail = detail;
        }
    }
    assign(Field::taskRunSteps, m_taskRunSteps, std::move(steps));
}

// Glides the drawn cursor from where it is to a spot near the real mouse. It returns early on
// cancel, stop or pause and leaves the cursor where it was by then.
QCoro::Task<void> AppModel::animateAICursor(int stepIndex, CancelToken token)
{
    const JobGuard alive = guard(token);
    const QPointF mouse = m_platform.screens.mouseLocation();
    // The origin stands for a cursor that has not been placed yet. With the mouse at (500, 300) it
    // starts at (524, 276) instead of flying in from the corner.
    if (m_aiCursorPosition == QPointF(0, 0))
        assign(Field::aiCursorPosition, m_aiCursorPosition, QPointF(mouse.x() + 24, mouse.y() - 24));
    static constexpr QPointF offsets[] = {{90, -40}, {150, 30}, {60, 90}};
    // Picks one of the three offsets in turn, also for a negative index, for which % alone gives a
    // negative result: 4 gives 1, and -1 gives -1 + 3 = 2.
    const QPointF target = mouse + offsets[((stepIndex % 3) + 3) % 3];
    const QPointF start = m_aiCursorPosition;
    for (int k = 0; k < kCursorFrames; ++k) {
        if (!alive || m_isTaskStopped || m_isTaskPaused)
            co_return;
        // Evaluated from left to right, so the point is multiplied by k before it is divided.
        // Written as k / 24 in brackets it would be integer division, and the cursor would stand
        // still until the last frame. k = 0 gives the start, k = 24 the target.
        assign(Field::aiCursorPosition, m_aiCursorPosition, start + (target - start) * k / (kCursorFrames - 1));
        const bool slept = co_await sleepFor(kCursorFrameDelay, token);
        if (!slept)
            co_return;
    }
}

QCoro::Task<void> AppModel::waitForUserToFocusTarget(int seconds, QString instruction, CancelToken token)
{
    const JobGuard alive = guard(token);
    assign(Field::currentActivity, m_currentActivity, instruction);
    // The instruction must contain this phrase with the same number, such as "in 5 seconds" for 5;
    // otherwise the text is shown without a countdown.
    const QString placeholder = u"in %1 seconds"_s.arg(seconds);
    // Zero or fewer seconds skip the loop and go straight to the refresh below.
    for (int remaining = seconds; remaining >= 1; --remaining) {
        if (!alive || m_isTaskStopped || m_isTaskPaused)
            co_return;
        // Starts from the untouched instruction on each tick: once "in 5 seconds" has become "in 4
        // seconds", the placeholder would no longer be found in the line.
        QString line = instruction;
        line.replace(placeholder, u"in %1 seconds"_s.arg(remaining));
        assign(Field::currentActivity, m_currentActivity, line);
        const bool slept = co_await sleepFor(kCountdownTick, token);
        if (!slept)
            co_return;
    }
    co_await refreshComputerControlStatus(false);
}

QCoro::Task<std::expected<BrowserResultCandidate, AppModel::TaskError>>
AppModel::resolveBrowserCandidate(std::optional<qint64> index, std::optional<QString> kind, CancelToken token)
{
    const JobGuard alive = guard(token);
    // Candidates found earlier are used again. The screen is inspected only when the list is
    // empty, so whoever moves to another page must clear the list.
    if (m_browserCandidates.isEmpty()) {
        ComputerControlService *control = m_browserUse.computerControl();
        if (!control)
            control = &m_computerControl;
        auto elements = co_await control->inspectVisibleElements(20, token);
        // The return type needs some error here; a caller whose job has been cancelled should test
        // its own guard instead of showing this one.
        if (!alive)
            co_return std::unexpected(TaskError(ComputerControlError::noFrontmostApplication()));
        if (!elements)
            co_return std::unexpected(TaskError(elements.error()));
        assign(Field::visibleElements, m_visibleElements, *elements);
        assign(Field::browserCandidates, m_browserCandidates, m_browserUse.readResultCandidates(*elements));
    }

    // Compares with the candidate's own ID, not with its position in the list.
    if (index) {
        for (const BrowserResultCandidate &candidate : m_browserCandidates)
            if (candidate.id == *index)
                co_return candidate;
    }
    // Also reached when a number was given but not found. The words may be part of the kind or the
    // title in any case; an empty string is part of every text and so gives the first candidate.
    if (kind) {
        const QString wanted = text::lowered(*kind);
        for (const BrowserResultCandidate &candidate : m_browserCandidates)
            if (text::lowered(toText(candidate.kind)).contains(wanted) ||
                text::lowered(candidate.title).contains(wanted))
                co_return candidate;
    }
    // A numbered result that does not exist is not result 1.
    if (!m_browserCandidates.isEmpty() && !(index && !kind))
        co_return m_browserCandidates.first();
    // Reached with an empty list, or with a number alone that matches no candidate.
    co_return std::unexpected(TaskError(AppModelError{u"TavroAgent.BrowserCandidate"_s, 1,
                                                      u"I could not find a labeled browser result yet."_s}));
}

// Finds a note by the number the user sees, counted from 1. The list is read when it is empty and
// kept in m_recentNotes for later calls.
std::expected<SavedNoteSummary, AppModel::TaskError> AppModel::resolveNote(std::optional<qint64> index)
{
    if (m_recentNotes.isEmpty()) {
        auto notes = m_noteWriter.listNotes(8);
        if (!notes)
            return std::unexpected(TaskError(notes.error()));
        assign(Field::recentNotes, m_recentNotes, *notes);
    }
    if (m_recentNotes.isEmpty())
        return std::unexpected(
            TaskError(AppModelError{u"TavroAgent.Notes"_s, 1, u"There are no saved Tavro Agent notes yet."_s}));
    // Without a number the first note of the list is meant.
    const qint64 n = index.value_or(1);
    // With three notes, 1 to 3 are valid and 3 reads index 2; 0 and 4 give error code 2, which
    // differs from code 1 for having no notes.
    if (n < 1 || n > m_recentNotes.size())
        return std::unexpected(TaskError(
            AppModelError{u"TavroAgent.Notes"_s, 2, u"I could not find note #"_s + QString::number(n) + u"."_s}));
    return m_recentNotes[n - 1];
}

// Ends a task well. isAnswer decides how the text is kept: an answer can be found by
// latestAnswerText(), a notice is passed over there.
void AppModel::complete(const QString &text, bool shouldSpeak, bool isAnswer)
{
    assign(Field::status, m_status, AppStatus::completed);
    assign(Field::aiCursorVisible, m_aiCursorVisible, false);
    assign(Field::currentActivity, m_currentActivity, std::nullopt);
    markUnfinishedTaskSteps(TaskRunStep::State::completed, u"Done"_s);
    if (isAnswer)
        appendAssistant(text, shouldSpeak);
    else
        appendNotice(text, shouldSpeak);
    finishActiveTaskHistory(TaskHistoryEntry::State::completed, text);
    appendLog(u"Completed: "_s + text);
    // Tested after the text was appended, because that may have started speech; listening at the
    // same time would pick up the spoken reply.
    if (!m_isSpeaking)
        listenAgainAfterSilentTurn();
    scheduleStatusReset(kCompleteResetDelay);
    // Comes last, once the status, history and steps of this task are settled, so that a queued
    // prompt does not find them half changed.
    drainPromptQueueSoon();
}

void AppModel::appendNotice(const QString &text, bool shouldSpeak)
{
    appendAssistant(text, shouldSpeak);
    // Relies on appendAssistant() having put the message at the end of m_messages before it
    // returns. If it added the message later, the wrong one would be marked, or the list could be
    // empty.
    m_noticeMessageIDs.insert(m_messages.last().id);
}

// Searches from the newest message back, passing over the user's messages and the notices. Returns
// an empty string if there is no answer yet.
QString AppModel::latestAnswerText() const
{
    // Only the newest answer counts, even when it is blank.
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it)
        if (it->role == ChatMessage::Role::assistant && !m_noticeMessageIDs.contains(it->id))
            return text::trimmed(it->content);
    return {};
}

void AppModel::fail(const QString &text)
{
    assign(Field::status, m_status, AppStatus::failed);
    assign(Field::aiCursorVisible, m_aiCursorVisible, false);
    assign(Field::currentActivity, m_currentActivity, std::nullopt);
    markUnfinishedTaskSteps(TaskRunStep::State::failed, u"Failed"_s);

    // Read before the mode is switched off below: the failure is spoken just when the user was in
    // a live conversation.
    const bool liveTalk = m_isConversationMode;
    appendNotice(text, liveTalk);
    // A failure ends the live conversation: the timers are cancelled and input is stopped, so
    // nothing is sent or heard on its own until the user starts again.
    if (liveTalk) {
        assign(Field::isConversationMode, m_isConversationMode, false);
        assign(Field::isListening, m_isListening, false);
        m_silenceTask.cancel();
        m_listeningTimeoutTask.cancel();
        m_speechInput.stop();
    }
    finishActiveTaskHistory(TaskHistoryEntry::State::failed, text);
    appendLog(u"Failed: "_s + text);
    scheduleStatusReset(kFailResetDelay);
    drainPromptQueueSoon();
}

// Ends a task whose computer control failed. Errors about the accessibility bus get the permission
// steps; others get their own message, followed by the fallback hint if there is one.
QCoro::Task<void> AppModel::failComputerControl(TaskError error, QString fallback, bool asked)
{
    const JobGuard alive = guard();
    if (!isAccessibilityPermissionError(error)) {
        fail(fallback.isEmpty() ? error.message() : error.message() + u" "_s + fallback);
        co_return;
    }
    // A caller that has already asked for access passes true, so the user is not asked a second
    // time for one failure.
    if (!asked) {
        co_await refreshComputerControlStatus(true);
        if (!alive)
            co_return;
    }
    assign(Field::permissionMessage, m_permissionMessage,
           u"Tavro needs the accessibility bus to inspect browser results, click, type, or press keys. Turn on "
           "assistive technologies in the desktop's accessibility settings. If they are already on, restart the "
           "browser and reopen Tavro Agent."_s);
    // The fallback is left out here: until the bus is on, these steps are what helps.
    fail(kPermissionFailureText);
}

// Asks for access and tells the caller whether the failed step can be tried again.
QCoro::Task<bool> AppModel::turnedAccessibilityOn(CancelToken token)
{
    const JobGuard alive = guard(token);
    co_await refreshComputerControlStatus(true);
    // Goes by the wording of the status text, so a ready status must keep starting with "Ready",
    // in that case.
    if (!alive || !m_computerControlStatus.startsWith(u"Ready"_s))
        co_return false;
    // A toolkit that joins the bus once it is on may be a moment late; input goes by the X
    // server either way, so the step goes on when it is not there in time.
    co_await m_computerControl.waitForTargetOnBus(busJoinWait, token);
    // The wait may have been cut short by a cancel, and then the step must not go on, even though
    // the bus is on.
    co_return bool(alive);
}

bool AppModel::isAccessibilityBusOff(const TaskError &error)
{
    const auto *control = error.as<ComputerControlError>();
    // The pointer is null when the error holds another type, so it is tested before the kind is
    // read.
    return control && control->kind == ComputerControlError::Kind::accessibilityPermissionMissing;
}

bool AppModel::isAccessibilityPermissionError(const TaskError &error)
{
    if (isAccessibilityBusOff(error))
        return true;
    // Wider than isAccessibilityBusOff(): an error of another type counts too if its message
    // mentions the bus. Rewording such a message changes which help the user gets.
    return error.message().contains(u"accessibility bus"_s, Qt::CaseInsensitive);
}

bool AppModel::showsAICursor(const AgentAction &action)
{
    switch (action.kind()) {
    case ActionKind::openApp:
    case ActionKind::openWebsite:
    case ActionKind::createWebsite:
    case ActionKind::clickElement:
    case ActionKind::browserSearch:
    case ActionKind::openBrowserCandidate:
    case ActionKind::typeText:
    case ActionKind::pressShortcut:
    case ActionKind::openNote:
    case ActionKind::focusApp:
    case ActionKind::scroll:
    case ActionKind::saveLastAssistantMessage:
    case ActionKind::openNotesFolder:
        return true;
    // A new kind of action shows no cursor until it is listed above. As pauseIfUserMovedMouse()
    // needs a visible cursor, moving the mouse does not pause a task without one.
    default:
        return false;
    }
}

void AppModel::scheduleStatusReset(std::chrono::milliseconds delay)
{
    m_statusResetTask.start([this, delay](CancelToken token) { return resetStatusAfter(delay, token); });
}

QCoro::Task<void> AppModel::resetStatusAfter(std::chrono::milliseconds delay, CancelToken token)
{
    const bool slept = co_await sleepFor(delay, token);
    if (!slept)
        co_return;
    // Looked at after the wait, since the user may have begun to speak or a new task may be
    // waiting by then; their status must stay.
    if (m_isListening || m_isSpeaking || m_pendingConfirmation)
        co_return;
    // Just the three end states go back to idle. If a new task is already thinking or working, its
    // status is left alone.
    if (m_status == AppStatus::completed || m_status == AppStatus::failed || m_status == AppStatus::stopped)
        assign(Field::status, m_status, AppStatus::idle);
}

} // namespace tavro
