#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>

class QPainter;
class QRectF;

namespace tavro::pill {

// The size of a capsule holding `text` in `font` with `padding` around it, plus `lead`
// points of other content (a dot) before the text.
QSize sizeFor(const QString &text, const QFont &font, QMargins padding, qreal lead = 0);

// Paints the capsule's fill and the text, which starts `lead` points after the padding.
void paint(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, QMargins padding,
           const QColor &fill, const QColor &textColor, qreal lead = 0);

} // namespace tavro::pill
