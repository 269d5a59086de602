#pragma once

#include "models/AppStatus.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <span>

class QPainter;

namespace tavro::planeticon {

inline constexpr QSizeF iconSize{72, 72};

// What the icon shows of the assistant's state: the colour of aura and ring, and whether
// the ring is the open, turning arc of a busy or listening assistant.
struct Appearance {
    QColor statusColor;
    bool ringActive = false;
    bool operator==(const Appearance &) const = default;
};
Appearance appearance(AppStatus status, bool isConversationMode);

// The motion at time t, seconds since 2001-01-01T00:00:00Z: all of it depends on t alone.
struct Motion {
    double pulse = 0;      // 0.35 ... 0.75
    double landOffset = 0; // 0 ... 44 points, over 12 seconds
    double ringAngle = 0;  // degrees
    double ringEnd = 0;    // 0.54 ... 0.90
};
Motion motion(double t);

// A land mass: the points (unit square, y downwards) scaled into `rect`, joined by straight
// edges and closed.
QPainterPath landBlobPath(std::span<const QPointF> points, const QRectF &rect);

// One frame as it is drawn: the motion rounded to the finest step that shows at the pixel
// ratio, so equal frames paint the same pixels and a repaint is needed only when the frame
// changes.
struct Frame {
    Appearance appearance;
    int landOffset = 0;   // half device pixels
    int auraAlpha = 0;    // the aura disc's opacity, 0 ... 255
    int auraRing = 0;     // the aura ring's diameter, half device pixels
    int ringAngle = 0;    // half degrees, 0 ... 719
    int ringEnd = 400;    // 1/400 of a turn
    bool operator==(const Frame &) const = default;
};
Frame frameAt(const Appearance &appearance, double t, qreal devicePixelRatio);

// How many ticks of the 30-a-second timeline after t the frame first looks different
// from `frame`; 30 (a second) when it does not change that soon.
int ticksUntilChange(const Frame &frame, double t, qreal devicePixelRatio);

// Whether a point of the icon (its own coordinates, top left origin) is on the round icon.
bool hits(QPointF point);
// The round icon's pixels: the window's shape where no compositor blends its clear pixels.
QRegion iconShape();

// Paints frames of the 72 x 72 icon. What never moves (the aura's blurred disc, the ocean,
// the globe's shadows and lights, the resting ring) and what only slides (the land, the
// aura's ring at each of its few sizes) is drawn once per pixel ratio and colour; a frame
// only puts those images together. Translucent vector strokes are slow to rasterize, so
// shapes are drawn opaque once and given their opacity when they are put in place.
class Painter {
public:
    explicit Painter(qreal devicePixelRatio = 1);

    qreal devicePixelRatio() const { return m_ratio; }
    // Paints the icon with its top left corner at the painter's origin.
    void paint(QPainter &painter, const Frame &frame);

private:
    QImage globeShadows() const;
    const QImage &auraDisc(const QColor &color);
    const QImage &auraRing(const QColor &color, int diameter);
    const QImage &restingRing(const QColor &color);
    QImage ringImage(const QColor &color, int ringAngle, int ringEnd, bool active) const;
    // The globe with its land at `landOffset`, composed again only when the offset changes.
    const QImage &globe(int landOffset);
    // Everything above the aura of a resting icon (shadows, globe, full ring) in one image:
    // while only the aura pulses, a frame is three images put together.
    const QImage &restingLayers(const QColor &color, int landOffset);

    qreal m_ratio;
    QHash<QRgb, QImage> m_auraDiscs;
    QHash<QPair<QRgb, int>, QImage> m_auraRings;
    QHash<QRgb, QImage> m_restingRings;
    // The land masses that drift together, at a whole and a half pixel's shift.
    std::array<std::array<QImage, 2>, 2> m_land;
    QImage m_globeShadows;
    QImage m_ocean;
    QImage m_circleMask;
    QImage m_nightShade;
    QImage m_specular;
    QImage m_atmosphere;
    QImage m_edgeFade;
    QImage m_globe; // the globe at m_globeOffset
    int m_globeOffset = -1;
    QImage m_resting; // restingLayers() at m_restingKey
    QPair<QRgb, int> m_restingKey{0, -1};
};

} // namespace tavro::planeticon
