#pragma once

#include "AppModel.h"
#include "views/components/ModelBinder.h"

#include <QWidget>

namespace tavro {

class ElidingLabel;
class ScoreBar;

// The inspector's launch readiness: headline, score in its colour, a bar of the score and
// how many checks are ready. No background of its own.
class LaunchReadinessCompactCard : public QWidget {
    Q_OBJECT
public:
    explicit LaunchReadinessCompactCard(AppModel &model, QWidget *parent = nullptr);

    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *scoreLabel() const { return m_score; }
    ScoreBar *bar() const { return m_bar; }
    ElidingLabel *countLabel() const { return m_count; }

private:
    void showSummary();

    AppModel &m_model;
    ModelBinder<AppModel> m_bind;
    ElidingLabel *m_title;
    ElidingLabel *m_score;
    ScoreBar *m_bar;
    ElidingLabel *m_count;
};

} // namespace tavro
