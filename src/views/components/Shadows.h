#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

namespace tavro::shadows {

// Blurs a premultiplied ARGB image in place: a gaussian of the given blur radius (standard
// deviation half of it), made of three box blurs. Pixels outside the image count as clear.
void blur(QImage &image, qreal radius);

// The shadow of what `shape` draws: its coverage in `color` (whose alpha scales it),
// blurred by `radius`. The image covers what `shape` covers; with a `resolution` below 1
// it has that many fewer pixels (a blur shows no detail, and fewer pixels blur faster) and
// is drawn scaled up, best with smooth pixmap transforms.
QImage shadowOf(const QImage &shape, const QColor &color, qreal radius, qreal resolution = 1);

// A clear premultiplied image of `size` logical pixels at the given pixel ratio.
QImage clearImage(QSizeF size, qreal devicePixelRatio);

} // namespace tavro::shadows
