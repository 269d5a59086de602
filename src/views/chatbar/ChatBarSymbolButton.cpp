/*
 * Draws a disc with a symbol in its middle and takes clicks on the disc alone. The look is kept as
 * one value, so changing it costs a repaint only when something in it differs, while the diameter
 * is fixed at construction and drives both the widget's size and the hit test.
 */
#include "views/chatbar/ChatBarSymbolButton.h"

#include "views/components/Symbols.h"

#include <QPainter>

namespace tavro {

ChatBarSymbolButton::ChatBarSymbolButton(int diameter, Look look, QWidget *parent)
    : KeyboardButton(parent)
    , m_diameter(diameter)
    , m_look(std::move(look))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ChatBarSymbolButton::setLook(const Look &look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

bool ChatBarSymbolButton::hitButton(const QPoint &pos) const
{
    // The disc, not its square.
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    // Compares squared distances, which spares a root. With a diameter of 28 the limit is 196, so
    // a point 10 right and 10 below the centre (200) misses. Dividing by 4.0 keeps the fraction
    // for odd diameters.
    return d.x() * d.x() + d.y() * d.y() <= m_diameter * m_diameter / 4.0;
}

void ChatBarSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.discColor);
    painter.drawEllipse(fillRect());
    const qreal s = m_look.symbolSize;
    const QPointF c = QRectF(rect()).center();
    paintSymbol(painter, QRectF(c.x() - s / 2, c.y() - s / 2, s, s), m_look.symbol, m_look.symbolColor,
                         m_look.weight);
    paintDiscFocusRing(painter);
}

} // namespace tavro
