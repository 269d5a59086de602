#pragma once

// The stores as a long-used home has them: 600 archived messages, 100 history entries and
// 200 log lines. Shared by the start-up benchmarks.
#include "models/AgentTask.h"
#include "platform/Defaults.h"
#include "services/LogStore.h"
#include "services/SessionArchiveStore.h"
#include "services/TaskHistoryStore.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tavro::bench {

inline QString sentence(int i, int length)
{
    QString text = QStringLiteral("Message %1: ").arg(i);
    while (text.size() < length)
        text += QStringLiteral("the assistant opened the project notes and summarised the quarterly budget review. ");
    return text.left(length);
}

// Writes the full stores through the program's own stores: the archive into `defaults`,
// history and log into `applicationFolder`.
inline void fillStores(Defaults &defaults, const QString &applicationFolder)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    SessionArchiveStore archive(defaults, SessionArchiveStore::kDefaultsKey, SessionArchiveStore::kMaxEntries);
    QList<SessionArchiveEntry> entries;
    for (int i = 0; i < 600; ++i)
        entries.append(SessionArchiveEntry::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                                 sentence(i, 400), {}, now.addSecs(-i)));
    archive.save(entries);
    QList<TaskHistoryEntry> history;
    for (int i = 0; i < 100; ++i)
        history.append(TaskHistoryEntry::planned(
            AgentTask::make(sentence(i, 60), sentence(i, 80), {QStringLiteral("Open")},
                            action::OpenApp{QStringLiteral("Files")}),
            now.addSecs(-i)));
    (void)TaskHistoryStore(applicationFolder).save(history);
    QList<LocalLogEntry> log;
    for (int i = 0; i < 200; ++i)
        log.append(LocalLogEntry::make(sentence(i, 120), now.addSecs(-i)));
    (void)LogStore(applicationFolder).save(log);
}

} // namespace tavro::bench
