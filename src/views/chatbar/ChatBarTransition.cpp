/*
 * Animates a widget in and out as a graphics effect that redraws its pixmap faded and shifted.
 * enter() and leave() record where the motion stands and call start(), which launches a coroutine
 * that requests a repaint about every 16 ms. Each repaint works out its position from the clock,
 * so late or dropped frames do not slow the motion. A generation counter retires the coroutine of
 * a replaced transition.
 */
#include "views/chatbar/ChatBarTransition.h"

#include "core/Clock.h"

#include <QPainter>
#include <QWidget>

#include <cmath>
#include <numbers>

namespace tavro {

using namespace std::chrono_literals;

namespace {

constexpr auto frameInterval = 16ms;

double angularFrequency() { return 2 * std::numbers::pi / FadeMoveTransition::response; }

} // namespace

const std::chrono::milliseconds FadeMoveTransition::duration = [] {
    // The decay of the under-damped spring's envelope, to a thousandth.
    const double decay = dampingFraction * 2 * std::numbers::pi / response;
    // The decay rate is 0.86 * 2π / 0.25, about 21.6 per second, and ln(1000) / 21.6 is about
    // 0.3196 s, rounded up to 320 ms.
    return std::chrono::milliseconds(qint64(std::ceil(std::log(1000.0) / decay * 1000)));
}();

FadeMoveTransition::FadeMoveTransition(Clock &clock, QWidget *target)
    : QGraphicsEffect(target)
    , m_clock(clock)
    , m_target(target)
{
    // A disabled effect lets the widget paint directly, without the detour through a pixmap.
    setEnabled(false);
    target->setGraphicsEffect(this);
}

double FadeMoveTransition::spring(double t)
{
    if (t <= 0)
        return 0;
    const double w0 = angularFrequency();
    const double zeta = dampingFraction;
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    const double rest = std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
    // Starts with no speed and passes 1 by about 0.5 % before it settles.
    return 1 - rest;
}

double FadeMoveTransition::progress() const
{
    // At rest the target's own visibility is the state. Asking relative to the parent leaves
    // hidden ancestors out of it.
    if (!m_running)
        return m_target && m_target->isVisibleTo(m_target->parentWidget()) ? 1 : 0;
    const double seconds = double(m_start.msecsTo(m_clock.now())) / 1000;
    return m_from + (m_to - m_from) * spring(seconds);
}

void FadeMoveTransition::enter()
{
    if (!m_target)
        return;
    const bool shown = m_target->isVisibleTo(m_target->parentWidget());
    if (!m_target->window()->isVisible()) {
        jumpTo(true);
        return;
    }
    if (shown && (!m_running || m_to == 1))
        return;
    // Must be read before start() replaces m_start and m_to, which progress() depends on. A part
    // turned back at 0.4 sets off again from 0.4.
    const double from = shown ? progress() : 0;
    m_target->show();
    m_from = from;
    start(1);
}

void FadeMoveTransition::leave()
{
    if (!m_target)
        return;
    const bool shown = m_target->isVisibleTo(m_target->parentWidget());
    if (!shown || (m_running && m_to == 0))
        return;
    if (!m_target->window()->isVisible()) {
        jumpTo(false);
        return;
    }
    m_from = progress();
    start(0);
}

void FadeMoveTransition::jumpTo(bool shown)
{
    // Makes a coroutine still asleep end at its next wake, so it cannot finish a transition that
    // was cut short.
    ++m_generation;
    m_running = false;
    setEnabled(false);
    m_target->setVisible(shown);
}

void FadeMoveTransition::start(double to)
{
    m_to = to;
    m_start = m_clock.now();
    m_running = true;
    setEnabled(true);
    update();
    // The coroutine runs on after its task object is dropped; the new generation is what ends the
    // previous one.
    [[maybe_unused]] auto ticking = tick(++m_generation);
}

QCoro::Task<void> FadeMoveTransition::tick(quint64 generation)
{
    // The clock outlives the views; this object may not, so it is checked after every wait.
    const QPointer<FadeMoveTransition> self(this);
    // Kept in the coroutine's frame, because m_clock cannot be reached once this object is gone.
    Clock &clock = m_clock;
    while (co_await clock.sleep(frameInterval)) {
        if (!self || self->m_generation != generation)
            co_return;
        if (self->m_start.msecsTo(clock.now()) >= duration.count()) {
            self->finish();
            co_return;
        }
        self->update();
    }
}

void FadeMoveTransition::finish()
{
    // The state is settled before the signal goes out, so a slot may begin the next transition at
    // once.
    m_running = false;
    setEnabled(false);
    if (m_to == 0 && m_target)
        m_target->hide();
    Q_EMIT finished();
}

QRectF FadeMoveTransition::boundingRectFor(const QRectF &rect) const
{
    // Room below for the way in and out, and a little above for the spring's overshoot.
    return rect.adjusted(0, -4, 0, rect.height());
}

void FadeMoveTransition::draw(QPainter *painter)
{
    const double p = progress();
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    // The overshoot takes p above 1, which is fine for the position but not for an opacity.
    painter->setOpacity(std::clamp(p, 0.0, 1.0));
    const qreal travel = m_target ? m_target->height() : 0;
    // For a part 40 high at p = 0.25, the pixmap sits 30 lower at a quarter of its opacity.
    painter->drawPixmap(QPointF(offset) + QPointF(0, (1 - p) * travel), pixmap);
    painter->restore();
}

} // namespace tavro
