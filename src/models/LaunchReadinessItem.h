/*
 * Defines one row of the launch-readiness list and the group headings it can be filed under,
 * sharing its state type with ReadinessItem.
 */
#pragma once

#include "core/EnumText.h"
#include "models/ReadinessItem.h"

#include <QString>

namespace tavro {

// One launch-readiness check, filed under the group shown beside it.
struct LaunchReadinessItem {
    enum class Category { ai, voice, permissions, safety, background, product };

    QString id;
    QString title;
    QString detail;
    ReadinessItem::State state = ReadinessItem::State::ready;
    Category category = Category::product;

    bool operator==(const LaunchReadinessItem &) const = default;
};

// The headings follow the order of the enumerators, so reordering one list without the other would
// mislabel groups.
template <>
struct EnumTexts<LaunchReadinessItem::Category> {
    static constexpr std::array<std::u16string_view, 6> texts{u"AI",     u"Voice",      u"Permissions",
                                                              u"Safety", u"Background", u"Product"};
};

// Lets a category serve as a key in QHash or QSet.
inline size_t qHash(LaunchReadinessItem::Category c, size_t seed = 0) { return enumTextHash(c, seed); }

} // namespace tavro
