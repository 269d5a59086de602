#pragma once

#include "AppModel.h"
#include "views/ModelBinder.h"
#include "views/SettingsCard.h"

namespace tavro {

class ElidingLabel;
class HealthRow;

// The launch readiness card at the top of the Settings tab: the score with its headline,
// every launch check, and the diagnostics export with its status. The score is
// recomputed whenever a field it reads changes.
class LaunchReadinessDetailCard : public SettingsCard {
    Q_OBJECT
public:
    explicit LaunchReadinessDetailCard(AppModel &model, QWidget *parent = nullptr);

private:
    void showSummary();

    AppModel &m_model;
    ModelBinder<AppModel> m_bind;
    ElidingLabel *m_title;
    ElidingLabel *m_score;
    ElidingLabel *m_detail;
    QVBoxLayout *m_checks;
    QList<HealthRow *> m_rows;
};

} // namespace tavro
