#pragma once

#include "core/EnumText.h"
#include "core/StoredJson.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <expected>
#include <optional>

namespace tavro {

// A saved prompt with a schedule. The application model owns the list and keeps every
// routine's next run current; a due routine is always confirmed before it runs.
struct AgentRoutine {
    enum class Schedule { manual, dailyMorning, dailyEvening, fridayMorning };

    QUuid id;
    QString title;
    QString prompt;
    Schedule schedule = Schedule::manual;
    bool isEnabled = false;
    bool requiresConfirmation = true;
    QDateTime createdAt;
    std::optional<QDateTime> lastRunAt;
    std::optional<QDateTime> nextRunAt;
    QString pinnedProviderName;
    QString pinnedModelName;
    std::optional<QString> attachedSkillID;
    QString toolset;

    static QString defaultProviderName();
    static QString defaultModelName();
    static QString coreToolset();

    // A new routine with a new identity: disabled, asking before it runs, pinned to the
    // current provider and model labels, no skill and the core toolset.
    static AgentRoutine make(QString title, QString prompt, Schedule schedule, QDateTime createdAt);

    // "Off", "Manual", "Ready" or "Next " and the next run in the locale's abbreviated
    // date and short time, shown in the given zone.
    QString statusText(const QLocale &locale = QLocale(),
                       const QTimeZone &zone = QTimeZone::systemTimeZone()) const;

    bool operator==(const AgentRoutine &) const = default;

    QJsonObject toJson() const;
    // Lenient: missing keys take their defaults (a new id, `now` as creation time, ...);
    // a missing title or prompt or a value of the wrong kind fails.
    static std::expected<AgentRoutine, json::JsonError> fromJson(const QJsonObject &object, const QDateTime &now);
};

template <>
struct EnumTexts<AgentRoutine::Schedule> {
    static constexpr std::array<std::u16string_view, 4> texts{u"Manual", u"Daily morning", u"Daily evening",
                                                              u"Friday morning"};
};

inline size_t qHash(AgentRoutine::Schedule s, size_t seed = 0) { return enumTextHash(s, seed); }

} // namespace tavro
