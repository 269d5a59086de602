/*
 * Supplies the colour, the refresh trigger and the bar for a readiness score. The binder runs the
 * callback at once and then after a change of a listed field; what it computes is up to the
 * callback. The bar keeps its own value and tint and repaints only when one of them changes.
 */
#include "views/components/LaunchReadinessScore.h"

#include "views/components/Shapes.h"

#include <QPainter>

#include <algorithm>

namespace tavro {

using F = AppModel::Field;

// Both limits are inclusive and tested from the top: 84 is orange, 64 is red.
NamedColor launchReadinessScoreColor(int score)
{
    if (score >= 85)
        return NamedColor::green;
    if (score >= 65)
        return NamedColor::orange;
    return NamedColor::red;
}

void onLaunchReadinessChange(ModelBinder<AppModel> &bind, std::function<void()> apply)
{
    // A launch check that reads a field not listed here would leave the summary stale when that
    // field changes.
    bind.on({F::providerConfig, F::providerTestStatus, F::voiceConfig, F::voiceAPIKeyStatus,
             F::microphonePermissionDetail, F::microphonePermissionState, F::speechPermissionDetail,
             F::speechPermissionState, F::screenRecordingPermissionDetail, F::screenRecordingPermissionState,
             F::computerControlStatus, F::safetyMode, F::launchAtLoginEnabled, F::launchAtLoginStatus,
             F::shortcutStatus, F::hasCompletedOnboarding},
            std::move(apply));
}

ScoreBar::ScoreBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

void ScoreBar::setValue(int value)
{
    // Clamping comes before the comparison, so going from 100 to 120 counts as no change.
    value = std::clamp(value, 0, kTotal);
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void ScoreBar::setTint(ViewColor tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

QSize ScoreBar::sizeHint() const { return {120, kHeight}; }

void ScoreBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    p.setBrush(ViewColor(ColorRole::secondary).opacity(0.18).resolve(palette()));
    p.drawPath(capsule(track));
    // Zero must leave here, or the minimum width below would draw a 6-pixel fill for it. On a
    // 120-pixel track a value of 3 gives 3.6 and is raised to 6, while 50 gives 60.
    if (m_value == 0)
        return;
    // A sliver narrower than the bar is tall would not read as a capsule.
    const qreal filled = std::max(track.height(), track.width() * m_value / kTotal);
    p.setBrush(m_tint.resolve(palette()));
    p.drawPath(capsule(QRectF(track.topLeft(), QSizeF(filled, track.height()))));
}

} // namespace tavro
