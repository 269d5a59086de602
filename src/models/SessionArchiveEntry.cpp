#include "models/SessionArchiveEntry.h"

namespace tavro {

SessionArchiveEntry SessionArchiveEntry::make(ChatMessage::Role role, QString text, QStringList attachmentNames,
                                              QDateTime createdAt)
{
    return SessionArchiveEntry{QUuid::createUuid(), std::move(createdAt), role, std::move(text),
                               std::move(attachmentNames)};
}

QJsonObject SessionArchiveEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), json::uuidValue(id));
    o.insert(QStringLiteral("createdAt"), json::dateValue(createdAt));
    o.insert(QStringLiteral("role"), json::enumValue(role));
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("attachmentNames"), json::stringArray(attachmentNames));
    return o;
}

std::expected<SessionArchiveEntry, json::JsonError> SessionArchiveEntry::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, QStringLiteral("an archived message"));
    SessionArchiveEntry e;
    e.id = r.uuid(QStringLiteral("id"));
    e.createdAt = r.date(QStringLiteral("createdAt"));
    e.role = r.enumeration<ChatMessage::Role>(QStringLiteral("role"));
    e.text = r.string(QStringLiteral("text"));
    e.attachmentNames = r.stringList(QStringLiteral("attachmentNames"));
    if (!r.ok())
        return std::unexpected(r.error());
    return e;
}

} // namespace tavro
