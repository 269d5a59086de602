#pragma once

#include "core/StoredJson.h"
#include "models/ChatMessage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>

namespace tavro {

// One archived chat message, kept for search across restarts.
struct SessionArchiveEntry {
    QUuid id;
    QDateTime createdAt;
    ChatMessage::Role role = ChatMessage::Role::user;
    QString text;
    QStringList attachmentNames;

    static SessionArchiveEntry make(ChatMessage::Role role, QString text, QStringList attachmentNames,
                                    QDateTime createdAt);

    bool operator==(const SessionArchiveEntry &) const = default;

    QJsonObject toJson() const;
    static std::expected<SessionArchiveEntry, json::JsonError> fromJson(const QJsonObject &object);
};

} // namespace tavro
