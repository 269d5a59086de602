/*
 * Creates action log lines and converts them to and from stored JSON, with the same three keys in
 * both directions.
 */
#include "models/LocalLogEntry.h"

namespace tavro {

LocalLogEntry LocalLogEntry::make(QString message, QDateTime createdAt)
{
    // The values go in by member position, so the time comes before the message although the
    // parameters are the other way round.
    return LocalLogEntry{QUuid::createUuid(), std::move(createdAt), std::move(message)};
}

QJsonObject LocalLogEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), json::uuidValue(id));
    o.insert(QStringLiteral("createdAt"), json::dateValue(createdAt));
    o.insert(QStringLiteral("message"), message);
    return o;
}

std::expected<LocalLogEntry, json::JsonError> LocalLogEntry::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, QStringLiteral("a log line"));
    LocalLogEntry e;
    e.id = r.uuid(QStringLiteral("id"));
    e.createdAt = r.date(QStringLiteral("createdAt"));
    e.message = r.string(QStringLiteral("message"));
    // A line with an unreadable field is returned as an error, not as a partly filled entry.
    if (!r.ok())
        return std::unexpected(r.error());
    return e;
}

} // namespace tavro
