#include "views/components/StatusDot.h"

#include <QPainter>

namespace tavro {

StatusDot::StatusDot(ViewColor color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(kDiameter, kDiameter);
}

void StatusDot::setColor(ViewColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

NamedColor StatusDot::color(ReadinessItem::State state)
{
    switch (state) {
    case ReadinessItem::State::ready: return NamedColor::green;
    case ReadinessItem::State::warning: return NamedColor::yellow;
    case ReadinessItem::State::actionNeeded: return NamedColor::red;
    }
    return NamedColor::green;
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color.resolve(palette()));
    const qreal side = std::min(width(), height());
    p.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace tavro
