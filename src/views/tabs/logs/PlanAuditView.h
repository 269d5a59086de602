#pragma once

#include "models/AgentTask.h"

#include <QList>
#include <QWidget>

namespace tavro {

class HealthRow;

// The audit of one interpreted plan: command, interpretation, planned action, tools,
// confirmation, risk and fallback, each a status line.
class PlanAuditView : public QWidget {
    Q_OBJECT
public:
    explicit PlanAuditView(QWidget *parent = nullptr);

    void setTask(const AgentTask &task);

    // The sentence said after the risk word.
    static QString riskSentence(AgentTask::RiskLevel level);

    QList<HealthRow *> rows() const { return m_rows; }

private:
    QList<HealthRow *> m_rows;
};

} // namespace tavro
