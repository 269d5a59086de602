#include "AppModel.h"

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/TextUtils.h"
#include "core/WriteQueue.h"
#include "services/LogStore.h"
#include "services/NoteWriterService.h"
#include "services/TaskHistoryStore.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcLog, "tavro.log")

// The longest line the log keeps: a long reply is in the chat, not in every later write.
constexpr qsizetype kLogLineLimit = 4000;
// A failed write is tried again after this, then after twice as long each time, up to the
// longest wait: soon after room is made, without spinning on a disk that stays full.
constexpr std::chrono::milliseconds kFirstRetry{2000};
constexpr std::chrono::milliseconds kLongestRetry{60000};
}

void AppModel::appendLog(const QString &message)
{
    QList<LocalLogEntry> logs = m_logs;
    LogStore::insert(logs, LocalLogEntry::make(text::capped(message, kLogLineLimit), m_platform.clock.now()));
    assign(Field::logs, m_logs, std::move(logs));
    // The lines of one turn are written together, off the GUI thread; the list in memory
    // keeps them whatever happens to the file.
    m_logStore.save(m_logs);
}

void AppModel::appendLog(const QString &head, const QString &text)
{
    // Cut to the room the head leaves, so the line is not cut again: a second cut would go
    // back over what the first kept of a long token, to where the token starts.
    appendLog(head + text::capped(text, std::max<qsizetype>(kLogLineLimit - head.size(), 1)));
}

void AppModel::clearLogs()
{
    // A file that cannot be emptied keeps its lines, and so does the list: the log never
    // claims a clear that did not happen.
    const QString file = m_logStore.url();
    m_logStore.save({}, [model = QPointer(this), file](const ListFile::Outcome &written) {
        if (!model)
            return;
        if (!written) {
            qCWarning(lcLog) << "Could not clear the action log" << file << ":" << written.error();
            model->appendLog(u"Could not clear logs: "_s + file + u": "_s + written.error());
            return;
        }
        model->assign(Field::logs, model->m_logs, QList<LocalLogEntry>{});
        model->appendLog(u"Logs cleared."_s);
    });
}

void AppModel::clearTaskHistory()
{
    const QString file = m_taskHistoryStore.url();
    m_taskHistoryStore.save({}, [model = QPointer(this), file](const ListFile::Outcome &written) {
        if (!model)
            return;
        if (!written) {
            qCWarning(lcLog) << "Could not clear the task history" << file << ":" << written.error();
            model->appendLog(u"Could not clear task history: "_s + file + u": "_s + written.error());
            return;
        }
        model->assign(Field::taskHistory, model->m_taskHistory, QList<TaskHistoryEntry>{});
        // The running task's later changes must not reach an entry that is gone.
        model->m_activeTaskHistoryID.reset();
        model->appendLog(u"Task history cleared."_s);
    });
}

void AppModel::reportUnsavedRecords()
{
    records::WriteQueue::shared().watchFailures(this, [this](const records::UnsavedFile &unsaved) {
        if (!m_retryingUnsaved) {
            m_retryingUnsaved = true;
            m_unsavedRetryTask.start([this](CancelToken token) { return retryUnsavedRecords(token); });
        }
        // Once per file and reason: every later save of the same list fails the same way.
        const QString key = unsaved.path + u'\n' + unsaved.reason;
        if (m_reportedUnsaved.contains(key))
            return;
        m_reportedUnsaved.insert(key);
        // Straight to the chat: an archived or logged message would be one more write to a
        // file that may fail the same way (the queue has logged the failure).
        appendMessage(ChatMessage::make(
            ChatMessage::Role::assistant,
            u"I could not save \u201C"_s + unsaved.path + u"\u201D: "_s + unsaved.reason +
                u". What changed is kept while Tavro Agent runs and saved as soon as the file can be written again; "
                u"until then it would be lost when the app quits."_s,
            m_platform.clock.now()));
    });
}

QCoro::Task<void> AppModel::retryUnsavedRecords(CancelToken token)
{
    records::WriteQueue &queue = records::WriteQueue::shared();
    for (auto delay = kFirstRetry;; delay = std::min(delay * 2, kLongestRetry)) {
        if (!co_await sleepFor(delay, token))
            co_return;
        // A later save of the same file may have written it meanwhile.
        if (!queue.hasFailedWrites()) {
            m_retryingUnsaved = false;
            co_return;
        }
        queue.retryFailed();
    }
}

void AppModel::keepRecordsPrivate()
{
    // Earlier versions wrote these with the default mode; they hold the conversation.
    // A write cut short (kill -9) left a hidden copy beside its file.
    QList<std::pair<QString, QStringList>> folders{{diagnosticsFolder(), {diagnosticsFilePattern()}}};
    if (const QString log = m_logStore.url(); !log.isEmpty())
        folders.append({QFileInfo(log).absolutePath(), {LogStore::kFileName, TaskHistoryStore::kFileName}});
    const QString notes = m_noteWriter.rootDirectory();
    records::WriteQueue::shared().run([folders, notes] {
        for (const auto &[folder, targets] : folders) {
            if (folder.isEmpty())
                continue;
            files::makePrivate(folder);
            files::removeStagedCopies(folder, targets);
        }
        if (!notes.isEmpty())
            files::removeStagedCopies(notes, {QStringLiteral("*.md")});
    });
}

} // namespace tavro
