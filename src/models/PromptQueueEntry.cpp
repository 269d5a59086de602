/*
 * Creates queued requests and converts them to and from stored JSON. The stored text may be
 * shorter than the one in memory, so an entry with a long text can come back unequal to the one
 * written. Attachments are stored through their own conversion.
 */
#include "models/PromptQueueEntry.h"

#include "models/StoredText.h"

namespace tavro {

PromptQueueEntry PromptQueueEntry::make(QString text, QList<ChatAttachment> attachments, QDateTime queuedAt)
{
    return PromptQueueEntry{QUuid::createUuid(), std::move(text), std::move(attachments), std::move(queuedAt)};
}

QJsonObject PromptQueueEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), json::uuidValue(id));
    // The queue in memory keeps the whole request; the settings file a capped copy.
    o.insert(QStringLiteral("text"), storedMessageText(text));
    o.insert(QStringLiteral("attachments"),
             json::encodeList(attachments, [](const ChatAttachment &a) { return a.toJson(); }));
    o.insert(QStringLiteral("queuedAt"), json::dateValue(queuedAt));
    return o;
}

// Succeeds only when the entry's own fields and its attachments can both be read.
std::expected<PromptQueueEntry, json::JsonError> PromptQueueEntry::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, QStringLiteral("a queued prompt"));
    PromptQueueEntry e;
    e.id = r.uuid(QStringLiteral("id"));
    e.text = r.string(QStringLiteral("text"));
    // Held as raw JSON until the check below; decoding comes second, so an error in the entry's
    // own fields is reported ahead of one in an attachment.
    const QJsonArray attachments = r.array(QStringLiteral("attachments"));
    e.queuedAt = r.date(QStringLiteral("queuedAt"));
    if (!r.ok())
        return std::unexpected(r.error());
    auto list = json::decodeList<ChatAttachment>(attachments, ChatAttachment::fromJson);
    if (!list)
        return std::unexpected(list.error());
    e.attachments = std::move(*list);
    return e;
}

} // namespace tavro
