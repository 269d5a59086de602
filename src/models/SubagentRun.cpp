/*
 * Creates pending swarm runs and converts runs to and from JSON. toJson and fromJson must name the
 * same keys. currentTool is the one optional field, written through putOptional and read through
 * optionalString.
 */
#include "models/SubagentRun.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

SubagentRun SubagentRun::make(SubagentRole role, QString title, QString prompt, const QDateTime &now)
{
    // The values follow the struct's field order, so a field added or moved there shifts them:
    // nullopt is currentTool and the empty braces are events. Both dates take the same now, so a
    // new run starts with createdAt equal to updatedAt.
    return SubagentRun{QUuid::createUuid(), role, std::move(title), std::move(prompt), State::pending,
                       u"Waiting"_s, std::nullopt, {}, now, now};
}

QJsonObject SubagentRun::toJson() const
{
    QJsonObject o;
    o.insert(u"id"_s, json::uuidValue(id));
    o.insert(u"role"_s, json::enumValue(role));
    o.insert(u"title"_s, title);
    o.insert(u"prompt"_s, prompt);
    o.insert(u"state"_s, json::enumValue(state));
    o.insert(u"summary"_s, summary);
    json::putOptional(o, u"currentTool"_s, currentTool, [](const QString &s) { return QJsonValue(s); });
    o.insert(u"events"_s, json::stringArray(events));
    o.insert(u"createdAt"_s, json::dateValue(createdAt));
    o.insert(u"updatedAt"_s, json::dateValue(updatedAt));
    return o;
}

std::expected<SubagentRun, json::JsonError> SubagentRun::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, u"a subagent run"_s);
    SubagentRun run;
    run.id = r.uuid(u"id"_s);
    run.role = r.enumeration<SubagentRole>(u"role"_s);
    run.title = r.string(u"title"_s);
    run.prompt = r.string(u"prompt"_s);
    run.state = r.enumeration<State>(u"state"_s);
    run.summary = r.string(u"summary"_s);
    run.currentTool = r.optionalString(u"currentTool"_s);
    run.events = r.stringList(u"events"_s);
    run.createdAt = r.date(u"createdAt"_s);
    run.updatedAt = r.date(u"updatedAt"_s);
    // One check covers all the reads above. On failure the partly filled run is dropped and only
    // the error goes back.
    if (!r.ok())
        return std::unexpected(r.error());
    return run;
}

} // namespace tavro
