/*
 * Shows one named symbol as a fixed-size widget. Setters store the look and ask for a repaint, and
 * those that can change the size hint also tell the layout; painting resolves the colour against
 * the current palette and hands over to paintSymbol.
 */
#include "views/components/SymbolView.h"

#include "views/components/Symbols.h"
#include "views/components/TextStyle.h"

#include <QPainter>

#include <cmath>

namespace tavro {

SymbolView::SymbolView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SymbolView::SymbolView(const QString &name, qreal pointSize, ViewColor color, QWidget *parent)
    : SymbolView(parent)
{
    m_name = name;
    m_pointSize = pointSize;
    m_color = color;
}

void SymbolView::setSymbol(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void SymbolView::setColor(ViewColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void SymbolView::setPointSize(qreal pointSize)
{
    m_pointSize = pointSize;
    updateGeometry();
    update();
}

void SymbolView::setWeight(QFont::Weight weight)
{
    m_weight = weight;
    update();
}

void SymbolView::setFrame(QSize frame)
{
    m_frame = frame;
    updateGeometry();
    update();
}

int SymbolView::glyphSide() const { return int(std::lround(symbolPixelSize(systemFont(m_pointSize)))); }

QSize SymbolView::sizeHint() const
{
    // A frame with either side at zero or less counts as empty, as the default QSize does, and
    // gives way to the square glyph box.
    if (!m_frame.isEmpty())
        return m_frame;
    const int side = glyphSide();
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    if (m_name.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A squeezed widget shrinks the glyph: a glyph of 17 in a 24 x 14 widget gets side 14,
    // starting at x 5.
    const int side = std::min({glyphSide(), width(), height()});
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QColor c = m_color.resolve(palette());
    if (!isEnabled())
        c.setAlphaF(c.alphaF() * 0.35f);
    paintSymbol(p, box, m_name, c, m_weight);
}

} // namespace tavro
