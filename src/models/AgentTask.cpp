/*
 * Builds tasks from an action plus a table of defaults with one row for each ActionKind. The
 * default...() functions and make() reach the table through row(), which uses the kind's number as
 * the position, so the rows must follow the enum's order.
 */
#include "models/AgentTask.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

struct DefaultsRow {
    ActionKind action;
    AgentTask::Category category;
    AgentTask::RiskLevel risk;
    QStringList tools;
    QString expectedResult;
    QString fallback;
};

const std::array<DefaultsRow, 35> &defaultsTable()
{
    // Built on the first call, which C++ makes safe across threads, and kept until the program's
    // statics are destroyed; references to its rows hold that long.
    static const std::array<DefaultsRow, 35> table{{
#include "models/AgentTaskDefaults.inc"
    }};
    return table;
}

const DefaultsRow &row(ActionKind kind)
{
    const auto &table = defaultsTable();
    const DefaultsRow &r = table[static_cast<size_t>(kind)];
    // Catches a row out of order, but only in builds with assertions on; elsewhere the wrong row's
    // defaults are returned.
    Q_ASSERT(r.action == kind);
    return r;
}

} // namespace

AgentTask::Category AgentTask::defaultCategory(ActionKind kind) { return row(kind).category; }
QStringList AgentTask::defaultTools(ActionKind kind) { return row(kind).tools; }
AgentTask::RiskLevel AgentTask::defaultRisk(ActionKind kind) { return row(kind).risk; }
QString AgentTask::defaultExpectedResult(ActionKind kind) { return row(kind).expectedResult; }
QString AgentTask::defaultFallback(ActionKind kind) { return row(kind).fallback; }

AgentTask AgentTask::make(QString userText, QString explanation, QStringList steps, AgentAction action,
                          bool requestConfirmation, Overrides overrides)
{
    // Read before the action is moved into the task below.
    const ActionKind kind = action.kind();
    AgentTask task;
    task.id = QUuid::createUuid();
    task.userText = std::move(userText);
    task.explanation = std::move(explanation);
    task.steps = std::move(steps);
    // Looks at the default risk, not the override: lowering a high-risk action's riskLevel to low
    // still asks.
    task.requiresConfirmation = requestConfirmation || defaultRisk(kind) == RiskLevel::high;
    task.category = overrides.category.value_or(defaultCategory(kind));
    // An override that is present but empty replaces the default with an empty list; only an
    // absent one falls back.
    task.requiredTools = overrides.requiredTools ? *overrides.requiredTools : defaultTools(kind);
    task.riskLevel = overrides.riskLevel.value_or(defaultRisk(kind));
    task.expectedResult = overrides.expectedResult ? *overrides.expectedResult : defaultExpectedResult(kind);
    task.fallback = overrides.fallback ? *overrides.fallback : defaultFallback(kind);
    task.action = std::move(action);
    return task;
}

} // namespace tavro
