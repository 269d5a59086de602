/*
 * Measures a capsule around one line of text and paints it; both take the same font, padding and
 * lead, the space kept free before the text, and these must match for the text to fit.
 */
#include "views/components/PillPainter.h"

#include "views/components/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tavro::pill {

QSize sizeFor(const QString &text, const QFont &font, QMargins padding, qreal lead)
{
    const QFontMetricsF fm(font);
    return {int(std::ceil(lead + fm.horizontalAdvance(text))) + padding.left() + padding.right(),
            int(std::ceil(fm.height())) + padding.top() + padding.bottom()};
}

void paint(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, QMargins padding,
           const QColor &fill, const QColor &textColor, qreal lead)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsule(rect), fill);
    if (text.isEmpty())
        return;
    const QFontMetricsF fm(font);
    const QRectF content = rect.adjusted(padding.left() + lead, padding.top(), -padding.right(), -padding.bottom());
    painter.setFont(font);
    painter.setPen(textColor);
    // Half a pixel of slack keeps a rounding difference from eliding a text that fits.
    const QString shown = fm.elidedText(text, Qt::ElideRight, content.width() + 0.5);
    // Text is drawn from its baseline: a centre at 12, height 16 and ascent 12 give 16.
    const qreal baseline = content.center().y() - fm.height() / 2 + fm.ascent();
    painter.drawText(QPointF(content.left(), baseline), shown);
}

} // namespace tavro::pill
