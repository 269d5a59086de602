/*
 * Gives tests a way to put an AppModel into a chosen state and to run single steps of a request on
 * their own. The setters hand a new value to the model's assign together with a Field tag, the
 * step wrappers forward to model methods, and the start functions place a job in m_currentTask.
 * The two free functions at the end turn the model's logs and messages into string lists that a
 * test can compare.
 */
#pragma once

#include "AppModel.h"

#include <QStringList>

namespace tavro::test {

// Reaches the request road's private steps, as the executor and the answer path call them.
struct TaskProbe {
    static void setStatus(AppModel &m, AppStatus status) { m.assign(AppModel::Field::status, m.m_status, status); }
    static void setSteps(AppModel &m, QList<TaskRunStep> steps)
    {
        m.assign(AppModel::Field::taskRunSteps, m.m_taskRunSteps, std::move(steps));
    }
    // Visibility goes through assign, while the baseline and the armed time are written straight
    // to their members. An empty optional for either one clears what an earlier call left there.
    static void setCursor(AppModel &m, bool visible, std::optional<QPointF> baseline, std::optional<QDateTime> armedAt)
    {
        m.assign(AppModel::Field::aiCursorVisible, m.m_aiCursorVisible, visible);
        m.m_userControlBaseline = baseline;
        m.m_userControlArmedAt = armedAt;
    }
    static void setConversationMode(AppModel &m, bool on)
    {
        m.assign(AppModel::Field::isConversationMode, m.m_isConversationMode, on);
    }
    static void setCandidates(AppModel &m, QList<BrowserResultCandidate> candidates)
    {
        m.assign(AppModel::Field::browserCandidates, m.m_browserCandidates, std::move(candidates));
    }
    static void setMemories(AppModel &m, QList<UserMemoryEntry> memories)
    {
        m.assign(AppModel::Field::memories, m.m_memories, std::move(memories));
    }

    // The second argument is fixed to false, so a test cannot reach the true case through this
    // wrapper.
    static void complete(AppModel &m, const QString &text) { m.complete(text, false); }
    static void fail(AppModel &m, const QString &text) { m.fail(text); }
    static void updateStep(AppModel &m, qsizetype i, TaskRunStep::State s, const QString &d)
    {
        m.updateTaskStep(i, s, d);
    }
    static void scheduleReset(AppModel &m, std::chrono::milliseconds delay) { m.scheduleStatusReset(delay); }
    static bool showsAICursor(const AgentAction &action) { return AppModel::showsAICursor(action); }
    static bool isPermissionError(const AppModel::TaskError &e) { return AppModel::isAccessibilityPermissionError(e); }
    static std::expected<SavedNoteSummary, AppModel::TaskError> resolveNote(AppModel &m, std::optional<qint64> index)
    {
        return m.resolveNote(index);
    }
    static QCoro::Task<std::expected<BrowserResultCandidate, AppModel::TaskError>>
    resolveCandidate(AppModel &m, std::optional<qint64> index, std::optional<QString> kind)
    {
        const CancelToken never;
        return m.resolveBrowserCandidate(index, kind, never);
    }
    static QCoro::Task<void> failComputerControl(AppModel &m, AppModel::TaskError e, QString fallback)
    {
        return m.failComputerControl(e, fallback);
    }

    // The request's job, as the executor would run it.
    static void startCursor(AppModel &m, int stepIndex)
    {
        // The lambda returns the model's own task instead of awaiting it, so it is not a coroutine
        // itself. It holds the model by reference, so the model must outlive the job.
        m.m_currentTask.start([&m, stepIndex](CancelToken t) { return m.animateAICursor(stepIndex, t); });
    }
    static void startCountdown(AppModel &m, int seconds, QString instruction)
    {
        m.m_currentTask.start(
            [&m, seconds, instruction](CancelToken t) { return m.waitForUserToFocusTarget(seconds, instruction, t); });
    }
    static void startAsk(AppModel &m, QString prompt, QList<ChatAttachment> attachments = {})
    {
        m.m_currentTask.start([&m, prompt, attachments](CancelToken t) { return m.askAI(prompt, attachments, t); });
    }
    // A newer job in the request's place, as a routine run starts one.
    static void supersedeRequest(AppModel &m)
    {
        // The job does nothing and ends at once. What counts is that start is called on the same
        // m_currentTask the request was started on.
        m.m_currentTask.start([](CancelToken) -> QCoro::Task<void> { co_return; });
    }
};

inline QStringList logLines(const AppModel &m)
{
    QStringList lines;
    // Prepending reverses the order of logs(): entries read as c, b, a come out as a, b, c.
    for (const LocalLogEntry &e : m.logs())
        lines.prepend(e.message);
    return lines;
}

inline QStringList chatTexts(const AppModel &m)
{
    QStringList texts;
    // Unlike logLines, this keeps the order of the model's list.
    for (const ChatMessage &c : m.messages())
        texts.append(c.content);
    return texts;
}

} // namespace tavro::test
