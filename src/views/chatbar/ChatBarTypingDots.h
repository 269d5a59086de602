#pragma once

#include <QDateTime>
#include <QTimer>
#include <QWidget>

namespace tavro {

class Clock;

// Three dots, one bright at a time, stepping on every 0.32 seconds of the clock. Which dot
// is bright follows the clock's time, not the moment the dots appeared. The timer runs only
// while the dots are visible.
class TypingDots final : public QWidget {
    Q_OBJECT
public:
    static constexpr int tickMs = 320;

    explicit TypingDots(const Clock &clock, QWidget *parent = nullptr);

    // 0, 1 or 2: the whole number of ticks since 1 January 2001 UTC, modulo 3.
    static int brightDot(const QDateTime &now);
    int brightDot() const;
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return {20, 8}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void scheduleNextTick();

    const Clock &m_clock;
    QTimer m_timer;
    int m_paintedDot = -1;
};

} // namespace tavro
