#pragma once

#include "core/EnumText.h"
#include "models/AgentAction.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace tavro {

// One planned task for one request: what it does, how it is explained and shown,
// how it is classified and whether it waits for confirmation. Never stored.
struct AgentTask {
    using Action = AgentAction;

    enum class Category {
        chatAnswer,
        drafting,
        browserSearch,
        appOpening,
        uiInspection,
        computerControl,
        memory,
        routine,
        sensitiveAction,
        unsupported,
    };

    enum class RiskLevel { low, medium, high };

    // What a maker may set instead of the action's defaults.
    struct Overrides {
        std::optional<Category> category;
        std::optional<QStringList> requiredTools;
        std::optional<RiskLevel> riskLevel;
        std::optional<QString> expectedResult;
        std::optional<QString> fallback;
    };

    QUuid id;
    QString userText;
    QString explanation;
    QStringList steps;
    AgentAction action;
    bool requiresConfirmation = false;
    Category category = Category::chatAnswer;
    QStringList requiredTools;
    RiskLevel riskLevel = RiskLevel::low;
    QString expectedResult;
    QString fallback;

    // Makes a complete task with a new identity. Absent overrides come from the action's
    // defaults; a high default risk always asks for confirmation.
    static AgentTask make(QString userText, QString explanation, QStringList steps, AgentAction action,
                          bool requestConfirmation = false, Overrides overrides = {});

    static Category defaultCategory(ActionKind kind);
    static QStringList defaultTools(ActionKind kind);
    static RiskLevel defaultRisk(ActionKind kind);
    static QString defaultExpectedResult(ActionKind kind);
    static QString defaultFallback(ActionKind kind);

    bool operator==(const AgentTask &) const = default;
};

template <>
struct EnumTexts<AgentTask::Category> {
    static constexpr std::array<std::u16string_view, 10> texts{
        u"Chat answer",        u"Drafting task",      u"Browser/search task",   u"App opening task",
        u"UI inspection task", u"Computer control task", u"Memory task",        u"Routine task",
        u"Sensitive action",   u"Unsupported request"};
};

template <>
struct EnumTexts<AgentTask::RiskLevel> {
    static constexpr std::array<std::u16string_view, 3> texts{u"Low", u"Medium", u"High"};
};

inline size_t qHash(AgentTask::Category c, size_t seed = 0) { return enumTextHash(c, seed); }
inline size_t qHash(AgentTask::RiskLevel r, size_t seed = 0) { return enumTextHash(r, seed); }

} // namespace tavro
