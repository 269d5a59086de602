#pragma once

#include "core/EnumText.h"
#include "core/StoredJson.h"
#include "models/AgentToolDescriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace tavro {

// A built-in, reusable instruction for one kind of work, with the phrases that call it up.
struct TavroSkill {
    enum class Category { productivity, research, communication, macOS, automation, creative, safety };

    QString id;
    QString name;
    QString summary;
    Category category = Category::productivity;
    QStringList requiredTools;
    QList<AgentToolDescriptor::Permission> requiredPermissions;
    QStringList triggerPhrases;
    QString instructions;
    bool isBuiltIn = false;

    // The eight built-in skills, in their fixed order.
    static const QList<TavroSkill> &builtIns();

    bool operator==(const TavroSkill &) const = default;

    QJsonObject toJson() const;
    static std::expected<TavroSkill, json::JsonError> fromJson(const QJsonObject &object);
};

template <>
struct EnumTexts<TavroSkill::Category> {
    static constexpr std::array<std::u16string_view, 7> texts{u"Productivity", u"Research",  u"Communication",
                                                              u"Desktop",      u"Automation", u"Creative",
                                                              u"Safety"};
};

inline size_t qHash(TavroSkill::Category c, size_t seed = 0) { return enumTextHash(c, seed); }

} // namespace tavro
