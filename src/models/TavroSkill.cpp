/*
 * Holds the built-in skills and converts skills to and from JSON. Permissions take the most work:
 * they are a list of enum values in the skill and an array of texts in JSON, so toJson converts
 * them one by one and fromJson looks each text up again.
 */
#include "models/TavroSkill.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

const QList<TavroSkill> &TavroSkill::builtIns()
{
    static const QList<TavroSkill> skills{
#include "models/TavroSkill.inc"
    };
    return skills;
}

QJsonObject TavroSkill::toJson() const
{
    QJsonObject o;
    o.insert(u"id"_s, id);
    o.insert(u"name"_s, name);
    o.insert(u"summary"_s, summary);
    o.insert(u"category"_s, json::enumValue(category));
    o.insert(u"requiredTools"_s, json::stringArray(requiredTools));
    QJsonArray permissions;
    for (const AgentToolDescriptor::Permission p : requiredPermissions)
        permissions.append(json::enumValue(p));
    o.insert(u"requiredPermissions"_s, permissions);
    o.insert(u"triggerPhrases"_s, json::stringArray(triggerPhrases));
    o.insert(u"instructions"_s, instructions);
    o.insert(u"isBuiltIn"_s, isBuiltIn);
    return o;
}

std::expected<TavroSkill, json::JsonError> TavroSkill::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, u"a skill"_s);
    TavroSkill s;
    s.id = r.string(u"id"_s);
    s.name = r.string(u"name"_s);
    s.summary = r.string(u"summary"_s);
    s.category = r.enumeration<Category>(u"category"_s);
    s.requiredTools = r.stringList(u"requiredTools"_s);
    // Read as plain texts first; the loop below turns them into enum values, in the stored order.
    const QStringList permissions = r.stringList(u"requiredPermissions"_s);
    s.triggerPhrases = r.stringList(u"triggerPhrases"_s);
    s.instructions = r.string(u"instructions"_s);
    s.isBuiltIn = r.boolean(u"isBuiltIn"_s);
    for (const QString &text : permissions) {
        const auto p = enumFromText<AgentToolDescriptor::Permission>(text);
        // An unknown permission fails the whole skill. Skipping it would load the skill with fewer
        // required permissions than were stored. The failure goes through the reader, so the check
        // after the loop reports it like any other read error and has to stay after the loop.
        if (!p) {
            r.fail(u"requiredPermissions"_s, u"holds a value that is not a known permission"_s);
            break;
        }
        s.requiredPermissions.append(*p);
    }
    if (!r.ok())
        return std::unexpected(r.error());
    return s;
}

} // namespace tavro
