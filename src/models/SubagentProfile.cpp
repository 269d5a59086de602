/*
 * Holds the built-in role profiles and their JSON form. The list is built once from the included
 * rows, on the first call to defaults, and handed out by reference.
 */
#include "models/SubagentProfile.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

const QList<SubagentProfile> &SubagentProfile::defaults()
{
    static const QList<SubagentProfile> profiles{
#include "models/SubagentProfile.inc"
    };
    return profiles;
}

QJsonObject SubagentProfile::toJson() const
{
    QJsonObject o;
    o.insert(u"id"_s, json::enumValue(id));
    o.insert(u"title"_s, title);
    o.insert(u"purpose"_s, purpose);
    o.insert(u"instruction"_s, instruction);
    return o;
}

std::expected<SubagentProfile, json::JsonError> SubagentProfile::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, u"a subagent profile"_s);
    SubagentProfile p;
    // The role is stored by its title text, so after a role is retitled, profiles written under
    // the old title no longer match it.
    p.id = r.enumeration<SubagentRole>(u"id"_s);
    p.title = r.string(u"title"_s);
    p.purpose = r.string(u"purpose"_s);
    p.instruction = r.string(u"instruction"_s);
    if (!r.ok())
        return std::unexpected(r.error());
    return p;
}

} // namespace tavro
