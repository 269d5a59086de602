/*
 * Draws a small arrow pointer with an outline and a dot, and works out the region its pixels
 * cover. One path feeds both the painted image and the region, so a change to the arrow reaches
 * both, while the dot's rectangle is written out in each. The widget paints from a cached image
 * and renders it again when the pixel ratio changes.
 */
#include "views/shell/SecondCursorView.h"

#include "views/components/Shadows.h"
#include "views/components/StandardColors.h"

#include <QPainter>

namespace tavro {

SecondCursorView::SecondCursorView(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(glyphSize);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Some coordinates count from the left and top, others from the right and bottom, so another rect
// size changes the arrow's proportions. At 34 x 34 the first corners are (3, 2), (4, 29) and (13,
// 20).
QPainterPath SecondCursorView::cursorShape(const QRectF &rect)
{
    const qreal minX = rect.left(), minY = rect.top(), maxX = rect.right(), maxY = rect.bottom();
    QPainterPath path(QPointF(minX + 3, minY + 2));
    path.lineTo(minX + 4, maxY - 5);
    path.lineTo(minX + 13, maxY - 14);
    path.lineTo(minX + 18, maxY - 3);
    path.lineTo(minX + 24, maxY - 6);
    path.lineTo(minX + 19, maxY - 17);
    path.lineTo(maxX - 5, maxY - 17);
    path.closeSubpath();
    return path;
}

QRegion SecondCursorView::glyphShape()
{
    QPainterPathStroker outline;
    // The same width as the pen in render(), so the region takes in the outer half of the outline.
    outline.setWidth(1.5);
    const QPainterPath arrow = cursorShape(QRectF(QPointF(0, 0), QSizeF(glyphSize)));
    const QPainterPath covered = arrow.united(outline.createStroke(arrow));
    return QRegion(covered.toFillPolygon().toPolygon()).united(QRegion(QRect(19, 22, 8, 8), QRegion::Ellipse));
}

QImage SecondCursorView::render(qreal devicePixelRatio)
{
    const QRectF frame(QPointF(0, 0), QSizeF(glyphSize));
    const QPainterPath arrow = cursorShape(frame);

    QImage fill = shadows::clearImage(frame.size(), devicePixelRatio);
    {
        QPainter p(&fill);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(arrow, colors::white());
    }
    QImage glyph = shadows::clearImage(frame.size(), devicePixelRatio);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow goes down first, so the arrow and its outline cover it.
    p.drawImage(QPointF(0, 2), shadows::shadowOf(fill, colors::withOpacity(colors::black(), 0.35), 4));
    p.drawImage(QPointF(0, 0), fill);
    p.strokePath(arrow, QPen(colors::blue(), 1.5));
    p.setPen(Qt::NoPen);
    p.setBrush(colors::blue());
    p.drawEllipse(QRectF(19, 22, 8, 8));
    return glyph;
}

void SecondCursorView::paintEvent(QPaintEvent *)
{
    if (m_glyph.isNull() || m_glyph.devicePixelRatio() != devicePixelRatioF())
        m_glyph = render(devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_glyph);
}

} // namespace tavro
