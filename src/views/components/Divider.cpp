/*
 * Fills a strip one pixel high with a separator colour resolved against the current palette at
 * each paint, not once at construction.
 */
#include "views/components/Divider.h"

#include <QPainter>

namespace tavro {

Divider::Divider(qreal opacity, QWidget *parent)
    : QWidget(parent), m_color(ViewColor(ColorRole::separator).opacity(opacity))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_color.resolve(palette()));
}

} // namespace tavro
