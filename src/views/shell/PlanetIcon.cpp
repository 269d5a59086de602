/*
 * Draws an animated globe with a pulsing aura and a status ring. appearance turns the status into
 * a colour and an activity flag, frameAt rounds the motion at a given time to whole steps, and
 * ticksUntilChange compares such frames to tell how long a picture stays valid. The Painter
 * prepares the costly layers once for one device pixel ratio, and paint stacks them for a frame.
 * Frames carry lengths in half device pixels, so a frame must be made with the same ratio as the
 * Painter that draws it.
 */
#include "views/shell/PlanetIcon.h"

#include "views/components/DrawnImageCache.h"
#include "views/components/Shadows.h"
#include "views/components/StandardColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <array>
#include <cmath>

namespace tavro::planeticon {

namespace {

// The centre of the icon, shared by the aura, the edge fade and the hit test, in points.
constexpr QPointF centre{36, 36};
// The globe is drawn into an image with a margin for the atmosphere's outer half stroke.
constexpr qreal globeMargin = 2;
// This rectangle is in icon coordinates and runs from 5 to 67; the two below are in the globe
// image's own coordinates, which start at its corner. The globe's centre is thus 36 in the icon
// and 31 in the image.
constexpr QRectF globeImageRect{7 - globeMargin, 7 - globeMargin, 58 + 2 * globeMargin, 58 + 2 * globeMargin};
constexpr QRectF globeInImage{globeMargin, globeMargin, 58, 58};
constexpr QRectF landArea{globeMargin + 7, globeMargin + 7, 44, 44};
// A circle of radius 32. With half of the 3 point pen its outer edge lies at 33.5, just where
// edgeFade starts to fade.
constexpr QRectF ringRect{4, 4, 64, 64};
// A fraction of a full turn: 0.06 is 21.6 degrees past three o'clock.
constexpr double ringStart = 0.06;

// The points are fractions of the land area, scaled by landBlobPath. The span does not own them;
// the arrays below have static storage and outlive it.
struct LandShape {
    std::span<const QPointF> points;
    int group; // 0: shapes 1 and 2, which drift right; 1: shapes 3 and 4, which drift left
    qreal opacity;
};
constexpr std::array<QPointF, 6> land1{{{0.12, 0.38}, {0.25, 0.20}, {0.43, 0.24}, {0.49, 0.44}, {0.31, 0.52}, {0.17, 0.48}}};
constexpr std::array<QPointF, 5> land2{{{0.57, 0.50}, {0.82, 0.38}, {0.92, 0.56}, {0.80, 0.82}, {0.61, 0.72}}};
constexpr std::array<QPointF, 5> land3{{{0.08, 0.62}, {0.25, 0.56}, {0.38, 0.74}, {0.23, 0.91}, {0.09, 0.82}}};
constexpr std::array<QPointF, 4> land4{{{0.72, 0.18}, {0.91, 0.25}, {0.84, 0.39}, {0.67, 0.35}}};
const std::array<LandShape, 4> landShapes{{{land1, 0, 1.0}, {land2, 0, 1.0}, {land3, 1, 0.9}, {land4, 1, 0.85}}};

// A group's horizontal shift for the land offset r: r - 18 or 28 - r points.
qreal landShift(int group, qreal r) { return group == 0 ? r - 18 : 28 - r; }

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// Stops spread evenly from 0 to 1.
template <typename G>
void spread(G &gradient, std::initializer_list<QColor> colors)
{
    // Needs at least two colours, since one would divide zero by zero. Three colours land at 0,
    // 0.5 and 1.
    const auto n = qreal(colors.size() - 1);
    int i = 0;
    for (const QColor &c : colors)
        gradient.setColorAt(i++ / n, c);
}

// Hands the same painter back, so that a setter can be chained to the call.
QPainter &antialiased(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    return p;
}

// Glows and shadows would end in a hard square at the icon's edge; they fade out towards
// it instead, beyond the status ring.
QImage edgeFade(qreal ratio)
{
    QImage fade = shadows::clearImage(iconSize, ratio);
    QPainter p(&fade);
    QRadialGradient falloff(centre, 36);
    falloff.setColorAt(0, Qt::black);
    // Full strength holds up to 33.5 of the 36 points, then drops to nothing at the edge. Just the
    // alpha of this image is used.
    falloff.setColorAt(33.5 / 36, Qt::black);
    falloff.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(QPointF(0, 0), iconSize), falloff);
    return fade;
}

void fadeEdges(QImage &image, const QImage &fade)
{
    QPainter p(&image);
    // Keeps the image's own colours and multiplies their alpha by that of the fade.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(QPointF(0, 0), fade);
}

// std::fmod keeps the sign of the value, so -1 modulo 12 would be -1; adding the modulus gives 11.
double positiveModulo(double value, double modulus)
{
    const double m = std::fmod(value, modulus);
    return m < 0 ? m + modulus : m;
}

} // namespace

// Conversation mode outranks the status: even a failed status then shows green with an active
// ring. Waiting for confirmation changes the colour but does not start the ring. A status that
// matches no branch stays white and at rest.
Appearance appearance(AppStatus status, bool isConversationMode)
{
    const bool active = status == AppStatus::listening || status == AppStatus::thinking
                        || status == AppStatus::working || isConversationMode;
    QColor color = colors::white();
    if (isConversationMode || status == AppStatus::listening)
        color = colors::green();
    else if (status == AppStatus::thinking || status == AppStatus::working)
        color = colors::yellow();
    else if (status == AppStatus::waitingForConfirmation)
        color = colors::orange();
    else if (status == AppStatus::failed || status == AppStatus::stopped)
        color = colors::red();
    return {color, active};
}

// The pulse swings between 0.35 and 0.75 and the ring's end between 0.54 and 0.90 of a turn. The
// land offset climbs from 0 to 44 points in 12 seconds and starts over, so 3 seconds give 11. The
// ring angle grows by 36 degrees a second without a limit; frameAt wraps it.
Motion motion(double t)
{
    return {0.55 + 0.2 * std::sin(2.2 * t), positiveModulo(t, 12) / 12 * 44, 36 * t, 0.72 + 0.18 * std::sin(2.8 * t)};
}

// Maps the fractions onto the rectangle: in an area of 44 by 44 points at the origin, {0.12, 0.38}
// becomes (5.28, 16.72). No points give an empty path, as front() must not be called on an empty
// span.
QPainterPath landBlobPath(std::span<const QPointF> points, const QRectF &rect)
{
    QPainterPath path;
    if (points.empty())
        return path;
    auto scaled = [&](QPointF p) { return QPointF(rect.left() + p.x() * rect.width(), rect.top() + p.y() * rect.height()); };
    QPointF previous = scaled(points.front());
    path.moveTo(previous);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF next = scaled(points[i]);
        path.quadTo((previous + next) / 2, next);
        previous = next;
    }
    path.closeSubpath();
    return path;
}

// Rounds the motion to steps so that nearly equal moments compare as equal and cached images can
// be reused. At ratio 2 and time 3 the land offset is 11 * 2 * 2 = 44 half device pixels.
Frame frameAt(const Appearance &appearance, double t, qreal devicePixelRatio)
{
    const Motion m = motion(t);
    Frame f;
    f.appearance = appearance;
    f.landOffset = int(std::lround(m.landOffset * devicePixelRatio * 2));
    f.auraAlpha = int(std::lround((0.18 + 0.12 * m.pulse) * 255));
    // The ring's diameter, also in half device pixels: at time 0 and ratio 2 it is 68.2 * 4,
    // rounded to 273.
    f.auraRing = int(std::lround((66 + 4 * m.pulse) * devicePixelRatio * 2));
    // A resting ring leaves its angle and end at their initial values; otherwise unseen motion
    // would make equal pictures differ.
    if (appearance.ringActive) {
        // Half degrees. An angle of 359.9 rounds to 720, which the last modulo brings back to 0.
        f.ringAngle = int(std::lround(positiveModulo(m.ringAngle, 360) * 2)) % 720;
        // In four hundredths of a turn: 0.72 becomes 288.
        f.ringEnd = int(std::lround(m.ringEnd * 400));
    }
    return f;
}

// Counts in thirtieths of a second and returns 1 to 30, so a caller always moves forward and looks
// again after a second at the latest. The frame should come from the same time and ratio. At ratio
// 1 the land moves about 7.3 half pixels a second, so it alone changes the frame roughly every
// four ticks.
int ticksUntilChange(const Frame &frame, double t, qreal devicePixelRatio)
{
    int ticks = 1;
    while (ticks < 30 && frameAt(frame.appearance, t + ticks / 30.0, devicePixelRatio) == frame)
        ++ticks;
    return ticks;
}

// Compares squared distances, which needs no root; the rim itself counts as a hit. The corner (0,
// 0) gives 2592 against 1296 and misses.
bool hits(QPointF point)
{
    const QPointF d = point - centre;
    return d.x() * d.x() + d.y() * d.y() <= 36.0 * 36.0;
}

QRegion iconShape()
{
    return QRegion(QRect(QPoint(0, 0), iconSize.toSize()), QRegion::Ellipse);
}

// Renders the layers that depend on the ratio alone. Each inner block ends its painter before the
// image is used further. The edge fade has to exist before globeShadows runs, as that function
// reads it.
Painter::Painter(qreal devicePixelRatio)
    : m_ratio(devicePixelRatio)
{
    using shadows::clearImage;
    const QSizeF globeSize = globeImageRect.size();

    m_ocean = clearImage(globeSize, m_ratio);
    {
        QPainter p(&m_ocean);
        antialiased(p);
        const QPointF focus(globeInImage.left() + 0.30 * 58, globeInImage.top() + 0.22 * 58);
        // The light sits up and left of the middle, at (19.4, 14.76). The far rim is about 49
        // points away, beyond the radius of 36, and takes the last, darkest colour.
        QRadialGradient ocean(focus, 36, focus, 2);
        spread(ocean, {rgb(0.70, 0.95, 1.00), rgb(0.03, 0.48, 0.92), rgb(0.01, 0.10, 0.34), rgb(0.00, 0.03, 0.13)});
        p.setPen(Qt::NoPen);
        p.setBrush(ocean);
        p.drawEllipse(globeInImage);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colors::withOpacity(colors::white(), 0.07), 0.8));
        // Four flat ellipses with heights 10, 17, 24 and 31, their centres 10 and 5 points above
        // the middle, on it and 5 below.
        for (int i = 0; i < 4; ++i) {
            const qreal height = 10 + 7 * i;
            const QPointF c = globeInImage.center() + QPointF(0, (i - 2) * 5);
            p.drawEllipse(c, 52 / 2.0, height / 2);
        }
    }

    // A filled disc whose alpha alone matters: globe() uses it to cut the land at the rim.
    m_circleMask = clearImage(globeSize, m_ratio);
    {
        QPainter p(&m_circleMask);
        antialiased(p).setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(globeInImage);
    }

    m_nightShade = clearImage(globeSize, m_ratio);
    {
        QPainter p(&m_nightShade);
        QLinearGradient shade(globeInImage.topLeft(), globeInImage.bottomRight());
        spread(shade, {colors::clear(), colors::withOpacity(colors::black(), 0.15),
                       colors::withOpacity(colors::black(), 0.42)});
        antialiased(p).setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawEllipse(globeInImage);
    }

    m_specular = clearImage(globeSize, m_ratio);
    {
        QPainter p(&m_specular);
        const QPointF c(globeInImage.left() + 0.27 * 58, globeInImage.top() + 0.20 * 58);
        QRadialGradient light(c, 22, c, 1);
        // Fade to clear white, so the fade does not pass through grey.
        spread(light, {colors::withOpacity(colors::white(), 0.55), colors::withOpacity(colors::white(), 0.12),
                       QColor(255, 255, 255, 0)});
        antialiased(p).setPen(Qt::NoPen);
        p.setBrush(light);
        p.drawEllipse(globeInImage);
    }

    m_atmosphere = clearImage(globeSize, m_ratio);
    {
        QPainter p(&m_atmosphere);
        QLinearGradient rim(globeInImage.topLeft(), globeInImage.bottomRight());
        spread(rim, {colors::withOpacity(colors::white(), 0.88), colors::withOpacity(colors::cyan(), 0.45),
                     colors::withOpacity(colors::blue(), 0.16)});
        antialiased(p).setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so 0.75 points lie outside the globe; the image's
        // margin of 2 has room for them.
        p.setPen(QPen(QBrush(rim), 1.5));
        p.drawEllipse(globeInImage);
    }

    // The globe's glow and drop shadow depend on its outline only: blurred once and kept.
    m_edgeFade = edgeFade(m_ratio);
    // The name carries the ratio because the pixels depend on it.
    m_globeShadows = drawncache::image(QStringLiteral("planet-globe-shadows@%1").arg(m_ratio),
                                       [this] { return globeShadows(); });

    // Each group is drawn at both half-pixel phases, one pixel wider for the shift.
    for (int group = 0; group < 2; ++group) {
        for (int phase = 0; phase < 2; ++phase) {
            // The extra point of width holds the right edge of the land drawn at the shifted
            // phase.
            QImage land = clearImage(landArea.size() + QSizeF(1, 0), m_ratio);
            QPainter p(&land);
            antialiased(p).setPen(Qt::NoPen);
            // Phase 1 starts half a device pixel further right, which is 0.25 points at ratio 2.
            const QRectF area(QPointF(phase * 0.5 / m_ratio, 0), landArea.size());
            for (const LandShape &shape : landShapes) {
                if (shape.group != group)
                    continue;
                // The gradient spans the whole area, not the single shape, so all land is lit from
                // one direction.
                QLinearGradient fill(area.topLeft(), area.bottomRight());
                spread(fill, {rgb(0.74, 0.96, 0.50), rgb(0.14, 0.72, 0.42), rgb(0.06, 0.42, 0.26)});
                p.setOpacity(shape.opacity);
                p.fillPath(landBlobPath(shape.points, area), fill);
            }
            m_land[std::size_t(group)][std::size_t(phase)] = land;
        }
    }

    m_globe = clearImage(globeSize, m_ratio);
}

// The glow and the drop shadow spread past the icon's edge, so they are made on a larger
// canvas and cut to the icon afterwards.
QImage Painter::globeShadows() const
{
    using shadows::clearImage;
    // Room on each side for the blur to run out before the canvas ends.
    constexpr qreal margin = 30;
    const QSizeF canvas = iconSize + QSizeF(2 * margin, 2 * margin);
    QImage globeShape = clearImage(canvas, m_ratio);
    {
        QPainter p(&globeShape);
        antialiased(p).setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(margin + 7, margin + 7, 58, 58));
    }
    const QImage glow = shadows::shadowOf(globeShape, colors::withOpacity(colors::cyan(), 0.35), 10);
    // The drop shadow is cast by the globe together with its glow, so the glow widens it.
    QImage glowingGlobe = glow;
    {
        QPainter p(&glowingGlobe);
        p.drawImage(QPointF(0, 0), globeShape);
    }
    const QImage drop = shadows::shadowOf(glowingGlobe, colors::withOpacity(colors::black(), 0.35), 10);
    QImage layer = clearImage(canvas, m_ratio);
    {
        QPainter p(&layer);
        // The drop shadow lies 7 points lower and under the glow. The globe's black shape is left
        // out, since paint puts the real globe on top.
        p.drawImage(QPointF(0, 7), drop);
        p.drawImage(QPointF(0, 0), glow);
    }
    // QImage::copy counts device pixels, hence the ratio: at ratio 2 the cut starts at (60, 60).
    QImage cut = layer.copy(
        QRectF(margin * m_ratio, margin * m_ratio, iconSize.width() * m_ratio, iconSize.height() * m_ratio).toRect());
    cut.setDevicePixelRatio(m_ratio);
    fadeEdges(cut, m_edgeFade);
    return cut;
}

const QImage &Painter::auraDisc(const QColor &color)
{
    auto it = m_auraDiscs.find(color.rgba());
    if (it == m_auraDiscs.end()) {
        // The colour is written as eight hexadecimal digits, so opaque white at ratio 2 gives
        // "planet-aura-ffffffff@2".
        const QString name = QStringLiteral("planet-aura-%1@%2").arg(color.rgba(), 8, 16, QLatin1Char('0')).arg(m_ratio);
        it = m_auraDiscs.insert(color.rgba(), drawncache::image(name, [&] {
                                    QImage disc = shadows::clearImage(iconSize, m_ratio);
                                    {
                                        QPainter p(&disc);
                                        antialiased(p).setPen(Qt::NoPen);
                                        p.setBrush(color);
                                        p.drawEllipse(centre, 35, 35);
                                    }
                                    // Blurred first and faded afterwards; the other way round, the
                                    // blur would spread colour back to the edge.
                                    shadows::blur(disc, 9);
                                    fadeEdges(disc, m_edgeFade);
                                    return disc;
                                }));
    }
    return *it;
}

// Rounding in frameAt keeps this cache small: at ratio 2 the diameter runs from 270 to 276, so a
// colour needs at most seven images.
const QImage &Painter::auraRing(const QColor &color, int diameter)
{
    const QPair<QRgb, int> key(color.rgba(), diameter);
    auto it = m_auraRings.find(key);
    if (it == m_auraRings.end()) {
        QImage ring = shadows::clearImage(iconSize, m_ratio);
        {
            QPainter p(&ring);
            antialiased(p).setBrush(Qt::NoBrush);
            p.setPen(QPen(color, 1.2));
            // From half device pixels back to points, then from diameter to radius: 273 at ratio 2
            // is 68.25 and 34.125.
            const qreal radius = diameter / (2 * m_ratio) / 2;
            p.drawEllipse(centre, radius, radius);
        }
        it = m_auraRings.insert(key, ring);
    }
    return *it;
}

// The shadow is drawn and faded first and the sharp arc goes over it, so the fade never touches
// the arc. When not active, the angle and the end are ignored and a full circle is drawn.
QImage Painter::ringImage(const QColor &color, int ringAngle, int ringEnd, bool active) const
{
    QImage arc = shadows::clearImage(iconSize, m_ratio);
    {
        QPainter p(&arc);
        antialiased(p).setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
        if (active) {
            // The arc runs clockwise from three o'clock, turned clockwise by the ring angle;
            // Qt counts angles the other way, in sixteenths of a degree.
            const double start = 360 * ringStart + ringAngle / 2.0;
            // An end of 288 spans 360 * (0.72 - 0.06) = 237.6 degrees, or -3802 in Qt's units.
            const double span = 360 * (ringEnd / 400.0 - ringStart);
            p.drawArc(ringRect, int(std::lround(-start * 16)), int(std::lround(-span * 16)));
        } else {
            p.drawEllipse(ringRect);
        }
    }
    // A turning arc needs a new shadow every frame: blurred at half the pixels.
    const QImage shadow = shadows::shadowOf(arc, colors::withOpacity(color, 0.5), 6, active ? 0.5 : 1);
    QImage ring = shadows::clearImage(iconSize, m_ratio);
    {
        QPainter p(&ring);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target rectangle stretches a shadow made at half the pixels back to the icon's size,
        // smoothed by the hint above.
        p.drawImage(QRectF(QPointF(0, 0), iconSize), shadow);
    }
    fadeEdges(ring, m_edgeFade);
    {
        QPainter p(&ring);
        p.drawImage(QPointF(0, 0), arc);
    }
    return ring;
}

const QImage &Painter::restingRing(const QColor &color)
{
    auto it = m_restingRings.find(color.rgba());
    if (it == m_restingRings.end()) {
        const QString name = QStringLiteral("planet-ring-%1@%2").arg(color.rgba(), 8, 16, QLatin1Char('0')).arg(m_ratio);
        // The angle and end passed here have no effect on a resting ring.
        it = m_restingRings.insert(color.rgba(),
                                   drawncache::image(name, [&] { return ringImage(color, 0, 400, false); }));
    }
    return *it;
}

// Keeps one composed globe and rebuilds it when the land offset changes. The returned reference is
// to that shared image, so the next call with another offset changes what it shows.
const QImage &Painter::globe(int landOffset)
{
    if (m_globeOffset == landOffset)
        return m_globe;
    m_globeOffset = landOffset;
    m_globe.fill(Qt::transparent);
    {
        QPainter g(&m_globe);
        g.drawImage(QPointF(0, 0), m_ocean);
        for (int group = 0; group < 2; ++group) {
            // Where the group's left edge falls, in half device pixels: a whole pixel to
            // place the image at and the phase it was drawn with.
            const qreal halves = std::round(2 * (landArea.left() + landShift(group, landOffset / (2 * m_ratio))) * m_ratio);
            // At ratio 2 an offset of 45 is 11.25 points; group 0 then starts at 9 + 11.25 - 18 =
            // 2.25, or 9 halves: pixel 4, phase 1. Rounding down matters left of the image: -3
            // halves give pixel -2 and phase 1, where truncation would give a negative phase and a
            // bad index.
            const qreal whole = std::floor(halves / 2);
            const int phase = int(halves - 2 * whole);
            g.drawImage(QPointF(whole / m_ratio, landArea.top()), m_land[std::size_t(group)][std::size_t(phase)]);
        }
        // Land that drifts past the rim disappears.
        g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        g.drawImage(QPointF(0, 0), m_circleMask);
        g.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Shade, highlight and rim follow the cut and so lie over sea and land alike. The rim
        // comes last because its outer half is outside the mask and would be cut away.
        g.drawImage(QPointF(0, 0), m_nightShade);
        // Screen can only lighten, and where the highlight is clear it leaves the globe as it is.
        g.setCompositionMode(QPainter::CompositionMode_Screen);
        g.drawImage(QPointF(0, 0), m_specular);
        g.setCompositionMode(QPainter::CompositionMode_SourceOver);
        g.drawImage(QPointF(0, 0), m_atmosphere);
    }
    return m_globe;
}

// Merges shadows, globe and ring into one image while the ring rests, so a frame that changes
// nothing but the aura needs a single draw for them. Holds one colour and offset at a time; the
// null test covers the first call, whatever the key holds.
const QImage &Painter::restingLayers(const QColor &color, int landOffset)
{
    const QPair<QRgb, int> key(color.rgba(), landOffset);
    if (m_restingKey == key && !m_resting.isNull())
        return m_resting;
    m_restingKey = key;
    if (m_resting.isNull())
        m_resting = shadows::clearImage(iconSize, m_ratio);
    m_resting.fill(Qt::transparent);
    QPainter p(&m_resting);
    p.drawImage(QPointF(0, 0), m_globeShadows);
    p.drawImage(globeImageRect.topLeft(), globe(landOffset));
    p.drawImage(QPointF(0, 0), restingRing(color));
    return m_resting;
}

// Draws at the painter's origin from back to front and restores the painter's state at the end.
// The aura stays outside the merged image, as its strength and size pulse on their own.
void Painter::paint(QPainter &painter, const Frame &frame)
{
    const QColor &color = frame.appearance.statusColor;
    painter.save();
    antialiased(painter);

    // The disc is cached at full strength and the pulse applied here, so one image serves each
    // alpha step.
    painter.setOpacity(frame.auraAlpha / 255.0);
    painter.drawImage(QPointF(0, 0), auraDisc(color));
    painter.setOpacity(0.28);
    painter.drawImage(QPointF(0, 0), auraRing(color, frame.auraRing));
    painter.setOpacity(1);

    // A turning ring differs from frame to frame, so it is made anew while the shadows and the
    // globe beneath it are reused.
    if (frame.appearance.ringActive) {
        painter.drawImage(QPointF(0, 0), m_globeShadows);
        painter.drawImage(globeImageRect.topLeft(), globe(frame.landOffset));
        painter.drawImage(QPointF(0, 0), ringImage(color, frame.ringAngle, frame.ringEnd, true));
    } else {
        painter.drawImage(QPointF(0, 0), restingLayers(color, frame.landOffset));
    }
    painter.restore();
}

} // namespace tavro::planeticon
