/*
 * Creates routines, words their status and converts them to and from JSON. make() and fromJson()
 * draw their provider, model and toolset defaults from the same three functions, so a new routine
 * and a stored one lacking those keys get the same labels. toJson() and fromJson() must use the
 * same key names, or a value is written and never read back.
 */
#include "models/AgentRoutine.h"

#include "core/DateFormats.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

// These labels are saved with each routine: after a rewording, routines already stored keep the
// old text.
QString AgentRoutine::defaultProviderName() { return u"Current provider"_s; }
QString AgentRoutine::defaultModelName() { return u"Current model"_s; }
QString AgentRoutine::coreToolset() { return u"Core"_s; }

// The last run, the next run and the skill are left absent. Even a daily routine starts without a
// next run.
AgentRoutine AgentRoutine::make(QString title, QString prompt, Schedule schedule, QDateTime createdAt)
{
    AgentRoutine r;
    r.id = QUuid::createUuid();
    r.title = std::move(title);
    r.prompt = std::move(prompt);
    r.schedule = schedule;
    r.isEnabled = false;
    r.requiresConfirmation = true;
    r.createdAt = std::move(createdAt);
    r.pinnedProviderName = defaultProviderName();
    r.pinnedModelName = defaultModelName();
    r.toolset = coreToolset();
    return r;
}

// Being disabled wins over a next run that is still set. When enabled, a next run wins over the
// schedule: a daily routine without one reads "Ready", a manual one "Manual".
QString AgentRoutine::statusText(const QLocale &locale, const QTimeZone &zone) const
{
    if (!isEnabled)
        return u"Off"_s;
    if (!nextRunAt)
        return schedule == Schedule::manual ? u"Manual"_s : u"Ready"_s;
    return u"Next "_s + format::abbreviatedDateTime(*nextRunAt, locale, zone);
}

QJsonObject AgentRoutine::toJson() const
{
    QJsonObject o;
    o.insert(u"id"_s, json::uuidValue(id));
    o.insert(u"title"_s, title);
    o.insert(u"prompt"_s, prompt);
    // Written as the schedule's display text, such as "Daily morning", so changing that text
    // changes the stored form too.
    o.insert(u"schedule"_s, json::enumValue(schedule));
    o.insert(u"isEnabled"_s, isEnabled);
    o.insert(u"requiresConfirmation"_s, requiresConfirmation);
    o.insert(u"createdAt"_s, json::dateValue(createdAt));
    json::putOptional(o, u"lastRunAt"_s, lastRunAt, json::dateValue);
    json::putOptional(o, u"nextRunAt"_s, nextRunAt, json::dateValue);
    o.insert(u"pinnedProviderName"_s, pinnedProviderName);
    o.insert(u"pinnedModelName"_s, pinnedModelName);
    json::putOptional(o, u"attachedSkillID"_s, attachedSkillID, [](const QString &s) { return QJsonValue(s); });
    o.insert(u"toolset"_s, toolset);
    return o;
}

std::expected<AgentRoutine, json::JsonError> AgentRoutine::fromJson(const QJsonObject &object, const QDateTime &now)
{
    json::ObjectReader r(object, u"a routine"_s);
    AgentRoutine routine;
    // Kept aside as an optional, since a missing id is replaced only after the other fields have
    // been read.
    const std::optional<QUuid> id = r.optionalUuid(u"id"_s);
    routine.title = r.string(u"title"_s);
    routine.prompt = r.string(u"prompt"_s);
    routine.schedule = r.optionalEnumeration<Schedule>(u"schedule"_s).value_or(Schedule::manual);
    routine.isEnabled = r.optionalBoolean(u"isEnabled"_s).value_or(false);
    routine.requiresConfirmation = r.optionalBoolean(u"requiresConfirmation"_s).value_or(true);
    routine.createdAt = r.optionalDate(u"createdAt"_s).value_or(now);
    routine.lastRunAt = r.optionalDate(u"lastRunAt"_s);
    routine.nextRunAt = r.optionalDate(u"nextRunAt"_s);
    routine.pinnedProviderName = r.optionalString(u"pinnedProviderName"_s).value_or(defaultProviderName());
    routine.pinnedModelName = r.optionalString(u"pinnedModelName"_s).value_or(defaultModelName());
    routine.attachedSkillID = r.optionalString(u"attachedSkillID"_s);
    routine.toolset = r.optionalString(u"toolset"_s).value_or(coreToolset());
    // The reader remembers a failure while the fields are read, so one check after the last read
    // is enough, and a partly filled routine is never returned.
    if (!r.ok())
        return std::unexpected(r.error());
    // Without a stored id, each reading of the same object gives a different one until the routine
    // is saved.
    routine.id = id.value_or(QUuid::createUuid());
    return routine;
}

} // namespace tavro
