#include "AppModel.h"

#include "core/Clock.h"
#include "core/TextUtils.h"
#include "services/LogStore.h"
#include "services/TaskHistoryStore.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcLog, "tavro.log")

// The longest line the log keeps: a long reply is in the chat, not in every later write.
constexpr qsizetype kLogLineLimit = 4000;
}

void AppModel::appendLog(const QString &message)
{
    QList<LocalLogEntry> logs = m_logs;
    LogStore::insert(logs, LocalLogEntry::make(text::capped(message, kLogLineLimit), m_platform.clock.now()));
    assign(Field::logs, m_logs, std::move(logs));
    // The list in memory keeps the line; the next line rewrites the whole file again.
    if (const auto written = m_logStore.save(m_logs); !written)
        qCWarning(lcLog) << "Could not write the action log" << m_logStore.url() << ":" << written.error();
}

void AppModel::clearLogs()
{
    // A file that cannot be emptied keeps its lines, and so does the list: the log never
    // claims a clear that did not happen.
    if (const auto written = m_logStore.save({}); !written) {
        qCWarning(lcLog) << "Could not clear the action log" << m_logStore.url() << ":" << written.error();
        appendLog(u"Could not clear logs: "_s + m_logStore.url() + u": "_s + written.error());
        return;
    }
    assign(Field::logs, m_logs, QList<LocalLogEntry>{});
    appendLog(u"Logs cleared."_s);
}

void AppModel::clearTaskHistory()
{
    if (const auto written = m_taskHistoryStore.save({}); !written) {
        qCWarning(lcLog) << "Could not clear the task history" << m_taskHistoryStore.url() << ":" << written.error();
        appendLog(u"Could not clear task history: "_s + m_taskHistoryStore.url() + u": "_s + written.error());
        return;
    }
    assign(Field::taskHistory, m_taskHistory, QList<TaskHistoryEntry>{});
    // The running task's later changes must not reach an entry that is gone.
    m_activeTaskHistoryID.reset();
    appendLog(u"Task history cleared."_s);
}

} // namespace tavro
