#pragma once

#include "core/EnumText.h"

#include <QHash>
#include <QString>

namespace tavro {

// The thirty specialist roles of the agent swarm. The text is the role's title, its
// stored form and its identity.
enum class SubagentRole {
#define TAVRO_SUBAGENT_ROLE(name, title, image) name,
#include "models/SubagentRole.inc"
#undef TAVRO_SUBAGENT_ROLE
};

template <>
struct EnumTexts<SubagentRole> {
    static constexpr std::array texts{
#define TAVRO_SUBAGENT_ROLE(name, title, image) std::u16string_view(title),
#include "models/SubagentRole.inc"
#undef TAVRO_SUBAGENT_ROLE
    };
};

inline size_t qHash(SubagentRole r, size_t seed = 0) { return enumTextHash(r, seed); }

// The name of the role's system symbol.
QString systemImage(SubagentRole role);

} // namespace tavro
