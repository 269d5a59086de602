#pragma once

#include "core/Clock.h"
#include "models/AppStatus.h"
#include "views/shell/PlanetIcon.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace tavro {

// The animated planet of the floating icon. The picture follows the clock at most 30
// times a second and is repainted only when it changes; while shown, the view wakes only
// for the next change (waking costs more than the check). Without the turning ring the
// picture moves slowly (the land under four points a second, the aura by a level of
// opacity at a time), so a resting icon steps five times a second: each step on a real
// X server costs a round trip, and the icon is on screen for the whole run. The
// assistant's state comes in through setStatus().
class TavroIconView : public QWidget {
    Q_OBJECT
public:

    explicit TavroIconView(const Clock &clock, QWidget *parent = nullptr);

    void setStatus(AppStatus status, bool isConversationMode);
    const planeticon::Frame &frame() const { return m_frame; }

    // One step of the timeline: repaints when the frame changed and, while shown, sets the
    // timer for the next change.
    void advance();

    QSize sizeHint() const override;

    // Ticks of the 30-a-second timeline between two steps of a resting icon, at least.
    static constexpr int restingStepTicks = 6;
    // When the view next looks at the clock, in milliseconds (while shown).
    int nextStepMs() const { return m_timer.isActive() ? m_timer.interval() : -1; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    planeticon::Frame currentFrame() const;
    void scheduleNextChange();

    const Clock &m_clock;
    planeticon::Appearance m_appearance;
    planeticon::Frame m_frame;
    std::unique_ptr<planeticon::Painter> m_painter;
    QTimer m_timer;
};

} // namespace tavro
