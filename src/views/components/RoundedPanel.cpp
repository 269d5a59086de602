#include "views/components/RoundedPanel.h"

#include "views/components/Shapes.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace tavro {

RoundedPanel::RoundedPanel(QWidget *parent) : RoundedPanel(NamedColor::clear, 0, parent) {}

RoundedPanel::RoundedPanel(ViewColor background, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_background(background), m_radius(cornerRadius)
{
}

void RoundedPanel::setBackground(ViewColor color)
{
    if (m_background == color)
        return;
    m_background = color;
    update();
}

void RoundedPanel::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    update();
}

void RoundedPanel::setCapsule(bool capsule)
{
    if (m_capsule == capsule)
        return;
    m_capsule = capsule;
    update();
}

void RoundedPanel::setOutline(ViewColor color, qreal width)
{
    m_outline = std::pair{color, width};
    update();
}

void RoundedPanel::clearOutline()
{
    m_outline.reset();
    update();
}

void RoundedPanel::setShadow(ViewColor color, qreal blurRadius, QPointF offset)
{
    auto *effect = new QGraphicsDropShadowEffect(this);
    effect->setColor(color.resolve(palette()));
    effect->setBlurRadius(blurRadius);
    effect->setOffset(offset);
    setGraphicsEffect(effect);
}

QPainterPath RoundedPanel::shape() const
{
    const QRectF r = QRectF(rect());
    return m_capsule ? capsule(r) : continuousRoundedRect(r, m_radius);
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_background.resolve(palette());
    if (fill.alpha() > 0)
        p.fillPath(shape(), fill);
    if (m_outline) {
        const qreal w = m_outline->second;
        const QRectF inset = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        const QPainterPath edge = m_capsule ? capsule(inset) : continuousRoundedRect(inset, m_radius);
        p.strokePath(edge, QPen(m_outline->first.resolve(palette()), w));
    }
}

} // namespace tavro
