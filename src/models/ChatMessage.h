/*
 * Defines the transcript entry that is shown, compared and stored, together with the texts of its
 * roles.
 */
#pragma once

#include "core/EnumText.h"
#include "core/StoredJson.h"
#include "models/ChatAttachment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>

namespace tavro {

// One entry of the chat transcript.
struct ChatMessage {
    // The role texts below stand in this same order, so a new role needs its text at the matching
    // position.
    enum class Role { user, assistant, system };

    QUuid id;
    Role role = Role::user;
    QString content;
    QDateTime createdAt;
    QList<ChatAttachment> attachments;

    // A new message with a new identity.
    static ChatMessage make(Role role, QString content, QDateTime createdAt, QList<ChatAttachment> attachments = {});

    // The id takes part too: two messages made from the same content and time are still unequal.
    bool operator==(const ChatMessage &) const = default;

    QJsonObject toJson() const;
    static std::expected<ChatMessage, json::JsonError> fromJson(const QJsonObject &object);
};

template <>
struct EnumTexts<ChatMessage::Role> {
    static constexpr std::array<std::u16string_view, 3> texts{u"user", u"assistant", u"system"};
};

} // namespace tavro
