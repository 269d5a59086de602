#pragma once

#include "models/AgentTask.h"
#include "views/components/ViewColor.h"

#include <QWidget>

namespace tavro {

// The risk capsule of a plan or a tool: the level's word in white on its colour.
class RiskPill : public QWidget {
    Q_OBJECT
public:
    explicit RiskPill(AgentTask::RiskLevel level = AgentTask::RiskLevel::low, QWidget *parent = nullptr);

    void setLevel(AgentTask::RiskLevel level);
    AgentTask::RiskLevel level() const { return m_level; }

    static NamedColor color(AgentTask::RiskLevel level);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AgentTask::RiskLevel m_level;
};

} // namespace tavro
