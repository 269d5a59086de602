/*
 * Paints three dots and works out the bright one from the clock at each paint, so widgets sharing
 * a clock stay in step. A single-shot timer, set again after each firing, wakes the widget at tick
 * boundaries; showing starts it and hiding stops it.
 */
#include "views/chatbar/ChatBarTypingDots.h"

#include "core/Clock.h"
#include "views/components/ViewColor.h"

#include <QPainter>
#include <QTimeZone>

namespace tavro {

namespace {

const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());

} // namespace

TypingDots::TypingDots(const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A wake just before the boundary finds the same dot still bright and only sets the timer
        // again.
        if (brightDot() != m_paintedDot)
            update();
        scheduleNextTick();
    });
}

// At 1000 ms past the reference, 1000 / 320 gives 3 whole ticks and 3 % 3 makes dot 0 bright.
int TypingDots::brightDot(const QDateTime &now)
{
    // In whole milliseconds, so a tick's first moment never reads as the one before.
    return int(kReferenceDate.msecsTo(now) / tickMs % 3);
}

int TypingDots::brightDot() const { return brightDot(m_clock.now()); }

void TypingDots::scheduleNextTick()
{
    // Wake at the clock's next step, not a whole tick after whenever the dots appeared.
    const qint64 intoTick = kReferenceDate.msecsTo(m_clock.now()) % tickMs;
    // 100 ms into a tick the wait is 220 ms. Before the reference date the remainder is negative:
    // -100 becomes 220, a wait of 100 ms. The result stays within 1 to 320, so the timer cannot
    // spin on zero.
    m_timer.start(int(tickMs - (intoTick < 0 ? intoTick + tickMs : intoTick)));
}

void TypingDots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleNextTick();
}

void TypingDots::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void TypingDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    m_paintedDot = brightDot();
    constexpr qreal dot = 4, spacing = 3;
    // At 20 by 8 the row is 18 wide, so the dots start at x = 1, 8 and 15, with y = 2.
    const qreal left = (width() - (3 * dot + 2 * spacing)) / 2;
    const qreal top = (height() - dot) / 2;
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(namedColor(NamedColor::white, i == m_paintedDot ? 0.95 : 0.35));
        painter.drawEllipse(QRectF(left + i * (dot + spacing), top, dot, dot));
    }
}

} // namespace tavro
