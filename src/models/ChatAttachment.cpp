/*
 * Turns an attachment into its stored JSON object and back. Both directions spell out the same six
 * keys, so a key renamed on one side alone would make stored attachments unreadable. Only the
 * description of the file travels: its bytes are neither opened nor checked here.
 */
#include "models/ChatAttachment.h"

namespace tavro {

QJsonObject ChatAttachment::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), json::uuidValue(id));
    o.insert(QStringLiteral("url"), json::urlValue(url));
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("kind"), json::enumValue(kind));
    o.insert(QStringLiteral("byteCount"), byteCount);
    json::putOptional(o, QStringLiteral("textPreview"), textPreview, [](const QString &s) { return QJsonValue(s); });
    return o;
}

std::expected<ChatAttachment, json::JsonError> ChatAttachment::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, QStringLiteral("an attachment"));
    ChatAttachment a;
    a.id = r.uuid(QStringLiteral("id"));
    a.url = r.url(QStringLiteral("url"));
    a.name = r.string(QStringLiteral("name"));
    a.kind = r.enumeration<Kind>(QStringLiteral("kind"));
    a.byteCount = r.integer(QStringLiteral("byteCount"));
    a.textPreview = r.optionalString(QStringLiteral("textPreview"));
    // One check after the last field covers the reads above, so a half-filled attachment never
    // leaves this function.
    if (!r.ok())
        return std::unexpected(r.error());
    return a;
}

} // namespace tavro
