#pragma once

#include "AppModel.h"
#include "views/components/ModelBinder.h"
#include "views/components/ViewColor.h"

#include <QWidget>

#include <functional>

namespace tavro {

// The colour of a launch-readiness score, for its percentage and its bar alike: green
// from 85, orange from 65, red below.
NamedColor launchReadinessScoreColor(int score);

// Runs `apply` now and after each change of a field the launch checks read, so a card
// showing the summary recomputes it exactly when it can differ.
void onLaunchReadinessChange(ModelBinder<AppModel> &bind, std::function<void()> apply);

// A determinate progress bar: `value` of `total` filled in the tint, on a faint track.
class ScoreBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 6;

    explicit ScoreBar(QWidget *parent = nullptr);

    void setValue(int value);
    int value() const { return m_value; }
    void setTint(ViewColor tint);
    ViewColor tint() const { return m_tint; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int kTotal = 100;
    int m_value = 0;
    ViewColor m_tint = ColorRole::accent;
};

} // namespace tavro
