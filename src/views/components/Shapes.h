#pragma once

#include <QPainterPath>
#include <QRectF>

namespace tavro {

// A rounded rectangle whose corners ease into the straight edges instead of meeting them
// with a circular arc (no visible kink where corner and edge join). `radius` is the
// radius a circular corner of the same look would have.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius);

// A rectangle with fully rounded short sides.
QPainterPath capsule(const QRectF &rect);

} // namespace tavro
