#pragma once

#include "models/AgentTask.h"
#include "views/components/SettingsCard.h"

#include <QList>

class QVBoxLayout;

namespace tavro {

class DetailChip;
class ElidingLabel;
class RiskPill;

// The latest plan in full: category and explanation beside the risk, the confirmation and
// tool chips, the numbered steps, then the expected result and the fallback. Shows only.
class PlanSummaryCard : public SettingsCard {
    Q_OBJECT
public:
    explicit PlanSummaryCard(QWidget *parent = nullptr);

    // Updates only the parts whose text differs.
    void setTask(const AgentTask &task);

    ElidingLabel *categoryLabel() const { return m_category; }
    ElidingLabel *explanationLabel() const { return m_explanation; }
    RiskPill *riskPill() const { return m_risk; }
    DetailChip *confirmationChip() const { return m_confirmation; }
    DetailChip *toolsChip() const { return m_tools; }
    ElidingLabel *expectedResultLabel() const { return m_expected; }
    ElidingLabel *fallbackLabel() const { return m_fallback; }
    // The step lines shown, in order: badge number and text.
    QList<std::pair<QString, QString>> shownSteps() const;

private:
    struct StepLine {
        QWidget *row;
        class StepBadge *badge;
        ElidingLabel *text;
    };
    void setSteps(const QStringList &steps);

    ElidingLabel *m_category;
    ElidingLabel *m_explanation;
    RiskPill *m_risk;
    DetailChip *m_confirmation;
    DetailChip *m_tools;
    QVBoxLayout *m_steps;
    QList<StepLine> m_stepLines;
    ElidingLabel *m_expected;
    ElidingLabel *m_fallback;
};

} // namespace tavro
