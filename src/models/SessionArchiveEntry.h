#pragma once

#include "core/StoredJson.h"
#include "models/ChatMessage.h"
#include "models/SessionSearchText.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <memory>

namespace tavro {

// One archived chat message, kept for search across restarts.
struct SessionArchiveEntry {
    QUuid id;
    QDateTime createdAt;
    ChatMessage::Role role = ChatMessage::Role::user;
    QString text;
    QStringList attachmentNames;

    // The folded forms the search reads, made when the entry is made or loaded; not part
    // of the entry's value.
    std::shared_ptr<const SessionSearchText> searchCache;

    static SessionArchiveEntry make(ChatMessage::Role role, QString text, QStringList attachmentNames,
                                    QDateTime createdAt);

    // searchCache when it was made from the current text and names, else a fresh one.
    std::shared_ptr<const SessionSearchText> searchText() const;

    bool operator==(const SessionArchiveEntry &other) const
    {
        return id == other.id && createdAt == other.createdAt && role == other.role && text == other.text
               && attachmentNames == other.attachmentNames;
    }

    QJsonObject toJson() const;
    static std::expected<SessionArchiveEntry, json::JsonError> fromJson(const QJsonObject &object);
};

} // namespace tavro
