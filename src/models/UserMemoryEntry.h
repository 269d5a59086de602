#pragma once

#include "core/EnumText.h"
#include "core/StoredJson.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <expected>

namespace tavro {

// One fact the user asked the assistant to remember.
struct UserMemoryEntry {
    enum class Category { preferences, writingStyle, workContext, projectDetails, appBehavior };

    QUuid id;
    QDateTime createdAt;
    QString text;
    Category category = Category::preferences;

    static UserMemoryEntry make(QString text, Category category, QDateTime createdAt);

    bool operator==(const UserMemoryEntry &) const = default;

    QJsonObject toJson() const;
    // A missing, null or unknown category reads as preferences; one that is not a text
    // makes the entry unreadable.
    static std::expected<UserMemoryEntry, json::JsonError> fromJson(const QJsonObject &object);
};

template <>
struct EnumTexts<UserMemoryEntry::Category> {
    static constexpr std::array<std::u16string_view, 5> texts{u"Preferences", u"Writing style", u"Work context",
                                                              u"Project details", u"App behavior"};
};

inline size_t qHash(UserMemoryEntry::Category c, size_t seed = 0) { return enumTextHash(c, seed); }

} // namespace tavro
