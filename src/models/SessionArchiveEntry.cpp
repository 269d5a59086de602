/*
 * Creates archive entries and converts them to and from JSON. Both ways in, make and fromJson, cap
 * the text first and then build the search cache from the capped text, so cache and entry agree
 * from the start. The cache is not written to JSON but rebuilt on load.
 */
#include "models/SessionArchiveEntry.h"

#include "models/StoredText.h"

namespace tavro {

SessionArchiveEntry SessionArchiveEntry::make(ChatMessage::Role role, QString text, QStringList attachmentNames,
                                              QDateTime createdAt)
{
    SessionArchiveEntry e;
    e.id = QUuid::createUuid();
    e.createdAt = std::move(createdAt);
    e.role = role;
    e.text = storedMessageText(text);
    e.attachmentNames = std::move(attachmentNames);
    // Must come after text and names are set. A cache made from the uncut text would fail isFor,
    // and each searchText call would fold the entry again.
    e.searchCache = std::make_shared<const SessionSearchText>(e.text, e.attachmentNames);
    return e;
}

std::shared_ptr<const SessionSearchText> SessionArchiveEntry::searchText() const
{
    // The fields are public and may change after the cache was made, which isFor detects. The
    // fresh object below is not kept, so each later call builds another one.
    if (searchCache && searchCache->isFor(text, attachmentNames))
        return searchCache;
    return std::make_shared<const SessionSearchText>(text, attachmentNames);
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
    // Also one stored whole by an earlier version.
    e.text = storedMessageText(r.string(QStringLiteral("text")));
    e.attachmentNames = r.stringList(QStringLiteral("attachmentNames"));
    if (!r.ok())
        return std::unexpected(r.error());
    e.searchCache = std::make_shared<const SessionSearchText>(e.text, e.attachmentNames);
    return e;
}

} // namespace tavro
