/*
 * Creates remembered facts and converts them to and from JSON. Reading collects the fields through
 * one reader whose error state is checked once, so a failed read returns the error and no
 * half-filled entry.
 */
#include "models/UserMemoryEntry.h"

#include "models/StoredText.h"

namespace tavro {

UserMemoryEntry UserMemoryEntry::make(QString text, Category category, QDateTime createdAt)
{
    // The braces fill the fields in their declaration order, which differs from the parameter
    // order.
    return UserMemoryEntry{QUuid::createUuid(), std::move(createdAt), std::move(text), category};
}

QJsonObject UserMemoryEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), json::uuidValue(id));
    o.insert(QStringLiteral("createdAt"), json::dateValue(createdAt));
    // The text goes through storedMessageText on writing only, so the entry in memory keeps its
    // own text.
    o.insert(QStringLiteral("text"), storedMessageText(text));
    o.insert(QStringLiteral("category"), json::enumValue(category));
    return o;
}

std::expected<UserMemoryEntry, json::JsonError> UserMemoryEntry::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, QStringLiteral("a memory"));
    UserMemoryEntry m;
    m.id = r.uuid(QStringLiteral("id"));
    m.createdAt = r.date(QStringLiteral("createdAt"));
    m.text = r.string(QStringLiteral("text"));
    const std::optional<QString> category = r.optionalString(QStringLiteral("category"));
    if (!r.ok())
        return std::unexpected(r.error());
    m.category = category ? enumFromText<Category>(*category).value_or(Category::preferences) : Category::preferences;
    return m;
}

} // namespace tavro
