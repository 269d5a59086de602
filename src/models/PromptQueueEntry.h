#pragma once

#include "core/StoredJson.h"
#include "models/ChatAttachment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>

namespace tavro {

// One request waiting to run after the current task, with the attachments it came with.
struct PromptQueueEntry {
    QUuid id;
    QString text;
    QList<ChatAttachment> attachments;
    QDateTime queuedAt;

    static PromptQueueEntry make(QString text, QList<ChatAttachment> attachments, QDateTime queuedAt);

    bool operator==(const PromptQueueEntry &) const = default;

    QJsonObject toJson() const;
    static std::expected<PromptQueueEntry, json::JsonError> fromJson(const QJsonObject &object);
};

} // namespace tavro
