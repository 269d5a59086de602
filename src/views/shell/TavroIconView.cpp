/*
 * Shows the animated icon by turning the clock and the current appearance into a frame, comparing
 * it with the last one and asking for a repaint when they differ. A status change, the timer and
 * being shown all lead into advance(), which sets the single-shot timer again if the view is
 * visible. Painting uses the stored frame and does not read the clock.
 */
#include "views/shell/TavroIconView.h"

#include "core/StoredJson.h"

#include <QPainter>

#include <algorithm>

namespace tavro {

TavroIconView::TavroIconView(const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_appearance(planeticon::appearance(AppStatus::idle, false))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Tavro Agent. Single click opens chat bar. Double click starts listening."));
    m_frame = currentFrame();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // an early wake would find nothing changed
    connect(&m_timer, &QTimer::timeout, this, &TavroIconView::advance);
}

QSize TavroIconView::sizeHint() const
{
    return planeticon::iconSize.toSize();
}

void TavroIconView::setStatus(AppStatus status, bool isConversationMode)
{
    m_appearance = planeticon::appearance(status, isConversationMode);
    advance();
}

planeticon::Frame TavroIconView::currentFrame() const
{
    return planeticon::frameAt(m_appearance, json::dateToSeconds(m_clock.now()), devicePixelRatioF());
}

void TavroIconView::advance()
{
    const planeticon::Frame next = currentFrame();
    if (!(next == m_frame)) {
        m_frame = next;
        update();
    }
    scheduleNextChange();
}

void TavroIconView::scheduleNextChange()
{
    if (!isVisible())
        return;
    const int frames = planeticon::ticksUntilChange(m_frame, json::dateToSeconds(m_clock.now()), devicePixelRatioF());
    const int least = m_frame.appearance.ringActive ? 1 : restingStepTicks;
    // Whole milliseconds, rounded down: a turning ring that changes at the next tick waits 1 *
    // 1000 / 30 = 33 ms, while a resting icon waits at least 6 * 1000 / 30 = 200 ms.
    m_timer.start(std::max(frames, least) * 1000 / 30);
}

void TavroIconView::paintEvent(QPaintEvent *)
{
    if (!m_painter || m_painter->devicePixelRatio() != devicePixelRatioF())
        m_painter = std::make_unique<planeticon::Painter>(devicePixelRatioF());
    QPainter painter(this);
    m_painter->paint(painter, m_frame);
}

void TavroIconView::showEvent(QShowEvent *)
{
    // hideEvent() stopped the timer, so the frame may be old; this catches up and starts the timer
    // again.
    advance();
}

void TavroIconView::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

} // namespace tavro
