/*
 * Finds a role's image in a table expanded from the same list as the enum, so a role's number is
 * its index.
 */
#include "models/SubagentRole.h"

namespace tavro {

QString systemImage(SubagentRole role)
{
    static constexpr std::array images{
#define TAVRO_SUBAGENT_ROLE(name, title, image) std::u16string_view(image),
#include "models/SubagentRole.inc"
#undef TAVRO_SUBAGENT_ROLE
    };
    // at() throws for a number outside the table instead of reading past its end.
    const std::u16string_view image = images.at(static_cast<std::size_t>(role));
    return QString(reinterpret_cast<const QChar *>(image.data()), qsizetype(image.size()));
}

} // namespace tavro
