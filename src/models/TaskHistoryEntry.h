#pragma once

#include "core/EnumText.h"
#include "core/StoredJson.h"
#include "models/AgentTask.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <expected>

namespace tavro {

// One planned task and what became of it.
struct TaskHistoryEntry {
    enum class State { planned, waitingForConfirmation, running, completed, failed, paused, cancelled };

    QUuid id;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString title;
    QString userText;
    QString category;
    QString risk;
    QString expectedResult;
    bool requiresConfirmation = false;
    State state = State::planned;
    QString summary;

    // The entry recorded when a task is planned: waiting for confirmation when the task
    // asks for it, else planned.
    static TaskHistoryEntry planned(const AgentTask &task, const QDateTime &now);
    // The summary of an entry whose task waits for confirmation.
    static QString waitingSummary() { return QStringLiteral("Waiting for your confirmation."); }

    bool operator==(const TaskHistoryEntry &) const = default;

    QJsonObject toJson() const;
    static std::expected<TaskHistoryEntry, json::JsonError> fromJson(const QJsonObject &object);
};

template <>
struct EnumTexts<TaskHistoryEntry::State> {
    static constexpr std::array<std::u16string_view, 7> texts{u"Planned",   u"Waiting", u"Running",  u"Completed",
                                                              u"Failed",    u"Paused",  u"Cancelled"};
};

inline size_t qHash(TaskHistoryEntry::State s, size_t seed = 0) { return enumTextHash(s, seed); }

} // namespace tavro
