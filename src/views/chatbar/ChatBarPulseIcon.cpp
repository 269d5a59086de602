/*
 * Paints the round status icon in layers, back to front: glow, disc, globe, ring. The drawing
 * lives in a static function that needs only a painter, a rectangle and a status, so another
 * widget can draw the same icon inside its own paint event; the widget here passes its stored
 * status to it.
 */
#include "views/chatbar/ChatBarPulseIcon.h"

#include "views/components/Symbols.h"

#include <QPainter>
#include <QRadialGradient>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

TavroPulseIcon::TavroPulseIcon(int iconSize, QWidget *parent)
    : QWidget(parent)
    , m_iconSize(iconSize)
{
    setFixedSize(iconSize + 2 * glowMargin, iconSize + 2 * glowMargin);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TavroPulseIcon::setStatus(AppStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    update();
}

QRect TavroPulseIcon::iconRect() const { return {glowMargin, glowMargin, m_iconSize, m_iconSize}; }

// A different mapping from chatbar::statusColor: idle, for example, is white here and green there,
// so a change to one does not carry over to the other.
NamedColor TavroPulseIcon::ringColor(AppStatus status)
{
    switch (status) {
    case AppStatus::idle:
    case AppStatus::completed:
    case AppStatus::paused:
        return NamedColor::white;
    case AppStatus::listening:
        return NamedColor::green;
    case AppStatus::thinking:
    case AppStatus::working:
        return NamedColor::yellow;
    case AppStatus::waitingForConfirmation:
        return NamedColor::orange;
    case AppStatus::failed:
    case AppStatus::stopped:
        return NamedColor::red;
    }
    return NamedColor::white;
}

void TavroPulseIcon::paint(QPainter &painter, const QRectF &icon, AppStatus status)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back by the restore
    // at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const NamedColor ring = ringColor(status);
    const QPointF centre = icon.center();
    const qreal radius = icon.width() / 2;

    // The glow of a round shape falls off with the distance from its edge.
    const qreal reach = radius + glowMargin;
    // Stops are fractions of reach. For a 24-point icon, radius is 12 and reach 22, so they fall
    // at about 0, 0.45, 0.55, 0.75 and 1: level under the disc, then fading to clear at the
    // margin.
    QRadialGradient glow(centre, reach);
    glow.setColorAt(0, namedColor(ring, 0.35));
    glow.setColorAt((radius - 2) / reach, namedColor(ring, 0.35));
    glow.setColorAt(radius / reach, namedColor(ring, 0.2));
    glow.setColorAt((radius + glowMargin * 0.45) / reach, namedColor(ring, 0.06));
    glow.setColorAt(1, namedColor(ring, 0));
    painter.setBrush(glow);
    painter.drawEllipse(centre, reach, reach);

    // From the top-left corner outwards, 3 to 24 points.
    QRadialGradient disc(icon.topLeft(), 24, icon.topLeft(), 3);
    // On a 24-point icon the far edge lies about 29 from the corner, past the last stop, and stays
    // indigo.
    disc.setColorAt(0, namedColor(NamedColor::cyan));
    disc.setColorAt(0.5, namedColor(NamedColor::blue));
    disc.setColorAt(1, namedColor(NamedColor::indigo));
    painter.setBrush(disc);
    painter.drawEllipse(icon);

    const qreal globe = 14;
    paintSymbol(painter, QRectF(centre.x() - globe / 2, centre.y() - globe / 2, globe, globe),
                         u"globe.americas.fill"_s, namedColor(NamedColor::white, 0.94), QFont::DemiBold);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(namedColor(ring, 0.95), 2));
    // Inset by half the 2-point pen, so the ring's outer edge meets the icon's edge instead of
    // spilling over it.
    painter.drawEllipse(icon.adjusted(1, 1, -1, -1));
    painter.restore();
}

void TavroPulseIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, iconRect(), m_status);
}

} // namespace tavro
