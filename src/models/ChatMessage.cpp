/*
 * Creates chat messages and moves them to and from stored JSON. Writing nests each attachment's
 * own object in an array, and reading goes the other way in two stages: the message's own fields
 * first, then the attachments.
 */
#include "models/ChatMessage.h"

namespace tavro {

ChatMessage ChatMessage::make(Role role, QString content, QDateTime createdAt, QList<ChatAttachment> attachments)
{
    return ChatMessage{QUuid::createUuid(), role, std::move(content), std::move(createdAt), std::move(attachments)};
}

QJsonObject ChatMessage::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), json::uuidValue(id));
    o.insert(QStringLiteral("role"), json::enumValue(role));
    o.insert(QStringLiteral("content"), content);
    o.insert(QStringLiteral("createdAt"), json::dateValue(createdAt));
    o.insert(QStringLiteral("attachments"),
             json::encodeList(attachments, [](const ChatAttachment &a) { return a.toJson(); }));
    return o;
}

std::expected<ChatMessage, json::JsonError> ChatMessage::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, QStringLiteral("a message"));
    ChatMessage m;
    m.id = r.uuid(QStringLiteral("id"));
    m.role = r.enumeration<Role>(QStringLiteral("role"));
    m.content = r.string(QStringLiteral("content"));
    m.createdAt = r.date(QStringLiteral("createdAt"));
    // Only the raw array is taken here; its entries are decoded once the message's own fields have
    // proved readable.
    const QJsonArray attachments = r.array(QStringLiteral("attachments"));
    if (!r.ok())
        return std::unexpected(r.error());
    // An error from the list is passed on as the error of the whole message, so a message is not
    // returned with its attachments missing.
    auto list = json::decodeList<ChatAttachment>(attachments, ChatAttachment::fromJson);
    if (!list)
        return std::unexpected(list.error());
    m.attachments = std::move(*list);
    return m;
}

} // namespace tavro
