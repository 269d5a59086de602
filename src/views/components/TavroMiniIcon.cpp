/*
 * Paints a round gradient disc with a globe symbol on it, as a widget or through the static
 * paint() on a painter of the caller's. paintEvent centres the icon in the widget and calls
 * paint(), and both the size hint and the painting read m_size.
 */
#include "views/components/TavroMiniIcon.h"

#include "views/components/Symbols.h"
#include "views/components/ViewColor.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

TavroMiniIcon::TavroMiniIcon(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(u"Tavro"_s);
}

// Both calls are needed. A change from 25.2 to 25.6 leaves the hint at 26, yet the disc has to be
// painted again.
void TavroMiniIcon::setIconSize(qreal size)
{
    m_size = size;
    updateGeometry();
    update();
}

QSize TavroMiniIcon::sizeHint() const
{
    // Rounded up so a fractional size is not cut off: 26.5 asks for 27, and paintEvent leaves 0.25
    // on each side.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void TavroMiniIcon::paint(QPainter &painter, QPointF origin, qreal size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centred on the top-left corner: the disc is lit from there.
    QRadialGradient gradient(origin, size / 1.7, origin, 2);
    // Beyond the radius the gradient stays blue. At size 26 the radius is about 15.3, so the far
    // side of the disc is plain blue.
    gradient.setColorAt(0, namedColor(NamedColor::cyan));
    gradient.setColorAt(1, namedColor(NamedColor::blue));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QRectF(origin, QSizeF(size, size)));
    const qreal symbol = size * 0.56;
    QColor white = namedColor(NamedColor::white);
    white.setAlphaF(0.92f);
    const QRectF box(origin.x() + (size - symbol) / 2, origin.y() + (size - symbol) / 2, symbol, symbol);
    paintSymbol(painter, box, u"globe.americas.fill"_s, white);
    painter.restore();
}

void TavroMiniIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QPointF((width() - m_size) / 2, (height() - m_size) / 2), m_size);
}

} // namespace tavro
