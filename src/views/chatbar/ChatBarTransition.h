#pragma once

#include <QDateTime>
#include <QGraphicsEffect>
#include <QPointer>

#include <QCoroTask>

#include <chrono>

namespace tavro {

class Clock;

// How the chat bar's bubble and attachment strip come and go: they fade while they move in
// from the bottom edge (or out to it) by their own height, on a spring of response 0.25 s
// and damping fraction 0.86. Time comes from the clock. While the window is not shown, a
// part only shows or hides.
class FadeMoveTransition final : public QGraphicsEffect {
    Q_OBJECT
public:
    static constexpr double response = 0.25;
    static constexpr double dampingFraction = 0.86;
    // Until the spring is within a thousandth of its end.
    static const std::chrono::milliseconds duration;

    // Becomes the target's effect; drawing is plain while no transition runs.
    FadeMoveTransition(Clock &clock, QWidget *target);

    // Shows the target and brings it in; one on its way out turns back from where it is.
    void enter();
    // Takes the target out and hides it at the end.
    void leave();

    // The spring's way from 0 to 1 after that many seconds.
    static double spring(double seconds);

Q_SIGNALS:
    // The part has come in, or gone out and hidden.
    void finished();

protected:
    void draw(QPainter *painter) override;
    QRectF boundingRectFor(const QRectF &rect) const override;

private:
    // From out of sight (0) to in place (1) at the clock's time; a spring overshoots a little.
    double progress() const;
    // Shown or hidden at once, as nobody sees the window.
    void jumpTo(bool shown);
    void start(double to);
    QCoro::Task<void> tick(quint64 generation);
    void finish();

    Clock &m_clock;
    QPointer<QWidget> m_target;
    QDateTime m_start;
    double m_from = 1;
    double m_to = 1;
    bool m_running = false;
    // Ticks of an earlier transition see a later one has begun and stop.
    quint64 m_generation = 0;
};

} // namespace tavro
