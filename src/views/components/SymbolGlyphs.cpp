/*
 * Draws the symbol glyphs as vector shapes in one colour, on a grid centred on (10, 10) and about
 * 20 units wide, with y growing downwards. paint() selects the glyph's case, path helpers build
 * the outlines, and Canvas strokes or fills them. Details inside solid shapes are cleared out of
 * what is already painted, so the order of calls within a case matters: fill first, cut next, then
 * draw whatever belongs on top. Size and position come from the transform already set on the
 * painter.
 */
#include "views/components/SymbolGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <initializer_list>

namespace tavro::glyphs {

namespace {

// Joins the points with straight lines; an empty list gives an empty path. An open path is stroked
// with two round ends, while closing it adds the last edge and a proper join at the first point.
QPainterPath poly(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath rrectPath(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath circlePath(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// An arc of a circle, angles in degrees counter-clockwise from three o'clock.
QPainterPath arcPath(qreal cx, qreal cy, qreal r, qreal start, qreal span)
{
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    QPainterPath path;
    // Needed because arcTo() draws a line from the current point to the start of the arc, which
    // would otherwise begin at (0, 0). A negative span runs clockwise.
    path.arcMoveTo(box, start);
    path.arcTo(box, start, span);
    return path;
}

// The sine is subtracted because y grows downwards, which matches the angles of arcPath():
// onCircle(10, 10, 8, 90) is (10, 2), the top of the circle. Arrow heads can therefore be placed
// on an arc by its angle.
QPointF onCircle(qreal cx, qreal cy, qreal r, qreal degrees)
{
    const qreal a = qDegreesToRadians(degrees);
    return {cx + r * std::cos(a), cy - r * std::sin(a)};
}

// A four-pointed star with concave sides.
QPainterPath sparkle(qreal cx, qreal cy, qreal r)
{
    // How far the curves' control points lie from the centre. Smaller values pinch the star; at r
    // * 0.5 the control points would lie on the straight line between two tips and the sides would
    // be flat.
    const qreal k = r * 0.18;
    QPainterPath path;
    path.moveTo(cx, cy - r);
    path.quadTo(cx + k, cy - k, cx + r, cy);
    path.quadTo(cx + k, cy + k, cx, cy + r);
    path.quadTo(cx - k, cy + k, cx - r, cy);
    path.quadTo(cx - k, cy - k, cx, cy - r);
    path.closeSubpath();
    return path;
}

// Symmetrical about x = 10. The shieldHalf case repeats the left side's curve point for point, so
// both have to change together.
QPainterPath shieldPath()
{
    QPainterPath path;
    path.moveTo(10, 2);
    path.lineTo(16.5, 4.5);
    path.cubicTo(16.5, 11, 14, 15.5, 10, 18);
    path.cubicTo(6, 15.5, 3.5, 11, 3.5, 4.5);
    path.closeSubpath();
    return path;
}

QPainterPath bubblePath(qreal x, qreal y, qreal w, qreal h)
{
    QPainterPath path = rrectPath(x, y, w, h, h * 0.4);
    // The tail starts inside the body and ends 3.2 below it: for a bubble at (2.5, 3.5) sized 15
    // by 11 its tip is at (4.6, 17.7).
    path.addPolygon(QPolygonF({QPointF(x + w * 0.22, y + h - 1), QPointF(x + w * 0.14, y + h + 3.2),
                               QPointF(x + w * 0.48, y + h - 0.5)}));
    // Merges body and tail into one outline. Without it a stroke would show the seam between them,
    // and the default odd-even fill would leave a hole where they overlap.
    return path.simplified();
}

// The fingers reach down into the palm, from y = 4.5 to 12.5 for the first while the palm starts
// at 9. These overlaps are why the parts are merged at the end, for stroking and filling alike.
QPainterPath handPath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(5, 9, 10.5, 9), 3.5, 3.5);
    path.addRoundedRect(QRectF(5.2, 4.5, 2.3, 8), 1.15, 1.15);
    path.addRoundedRect(QRectF(7.9, 2.5, 2.3, 9), 1.15, 1.15);
    path.addRoundedRect(QRectF(10.6, 3, 2.3, 9), 1.15, 1.15);
    path.addRoundedRect(QRectF(13.3, 5, 2.2, 8), 1.1, 1.1);
    QPainterPath thumb;
    thumb.moveTo(5.5, 14);
    thumb.lineTo(2.6, 10.4);
    thumb.cubicTo(1.8, 9.4, 3, 8.2, 4, 9);
    thumb.lineTo(7, 11.5);
    thumb.closeSubpath();
    path.addPath(thumb);
    return path.simplified();
}

// Covers the dome and the flat rim at y = 15; each bell case adds its own clapper below.
QPainterPath bellPath()
{
    QPainterPath path;
    path.moveTo(10, 2.5);
    path.cubicTo(13.5, 2.5, 15, 5.5, 15, 8.5);
    path.lineTo(15, 12);
    path.lineTo(17, 15);
    path.lineTo(3, 15);
    path.lineTo(5, 12);
    path.lineTo(5, 8.5);
    path.cubicTo(5, 5.5, 6.5, 2.5, 10, 2.5);
    path.closeSubpath();
    return path;
}

// A head and shoulders, 13 * scale wide, ending 15.5 * scale below `top`. At (10, 2) and scale 1
// the head is centred at (10, 5.5) and the body spans x 3.5 to 16.5 and y 10.5 to 17.5, with a gap
// left between the two.
QPainterPath personPath(qreal cx, qreal top, qreal scale)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, top + 3.5 * scale), 3.3 * scale, 3.3 * scale);
    QPainterPath body;
    const qreal y = top + 8.5 * scale;
    body.moveTo(cx - 6.5 * scale, top + 15.5 * scale);
    body.cubicTo(cx - 6.5 * scale, y + 1.5 * scale, cx - 3.5 * scale, y, cx, y);
    body.cubicTo(cx + 3.5 * scale, y, cx + 6.5 * scale, y + 1.5 * scale, cx + 6.5 * scale, top + 15.5 * scale);
    body.closeSubpath();
    path.addPath(body);
    return path;
}

QPainterPath documentPath()
{
    return poly({{5, 2.5}, {12, 2.5}, {15.5, 6}, {15.5, 17.5}, {5, 17.5}}, true);
}

// Binds a painter to one colour and a default line width. It keeps a reference, so the painter has
// to outlive it. stroke() and fill() each set both pen and brush, so they don't depend on what a
// case has set on the painter directly.
class Canvas {
public:
    Canvas(QPainter &painter, const QColor &color, qreal width) : p(painter), c(color), w(width) {}

    void stroke(const QPainterPath &path, qreal width = 0)
    {
        // A width of 0 stands for the default width, not for the toolkit's hairline pen.
        p.setPen(QPen(c, width > 0 ? width : w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    void fill(const QPainterPath &path)
    {
        // Without a pen the shape ends exactly at its path, whereas a stroked one reaches half a
        // line width further out.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(path);
    }
    // Cut-outs: clear what lies under the path (the glyph is painted into its own image).
    void cutStroke(const QPainterPath &path, qreal width = 0)
    {
        // Clear mode erases whatever colour the pen has, so the target needs an alpha channel for
        // the gap to be transparent. The restore brings back normal drawing for the calls that
        // follow.
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        stroke(path, width);
        p.restore();
    }
    void cutFill(const QPainterPath &path)
    {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        fill(path);
        p.restore();
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2, qreal width = 0)
    {
        stroke(poly({{x1, y1}, {x2, y2}}, false), width);
    }
    void circle(qreal cx, qreal cy, qreal r) { stroke(circlePath(cx, cy, r)); }
    void disc(qreal cx, qreal cy, qreal r) { fill(circlePath(cx, cy, r)); }
    void rrect(qreal x, qreal y, qreal width, qreal h, qreal r) { stroke(rrectPath(x, y, width, h, r)); }
    void rrectFill(qreal x, qreal y, qreal width, qreal h, qreal r) { fill(rrectPath(x, y, width, h, r)); }
    // An open arrow head whose tip is at (x, y), pointing along `degrees`.
    void head(qreal x, qreal y, qreal degrees, qreal size = 4)
    {
        // The barbs point backwards, 40 degrees to either side of the shaft. For a tip at (10,
        // 3.5) pointing up (90) with size 5.5 they end near (6.5, 7.7) and (13.5, 7.7).
        const QPointF a = onCircle(x, y, size, degrees + 180 - 40);
        const QPointF b = onCircle(x, y, size, degrees + 180 + 40);
        stroke(poly({a, {x, y}, b}, false));
    }
    // Like head() but closed and solid, with a narrower 32 degree half-angle. The base lies size *
    // cos 32, about 0.85 * size, behind the tip, so a shaft should end near there rather than at
    // the tip.
    void filledHead(qreal x, qreal y, qreal degrees, qreal size = 4.2)
    {
        const QPointF a = onCircle(x, y, size, degrees + 180 - 32);
        const QPointF b = onCircle(x, y, size, degrees + 180 + 32);
        fill(poly({a, {x, y}, b}, true));
    }
    qreal width() const { return w; }

private:
    QPainter &p;
    QColor c;
    qreal w;
};

// The title bar is 3.5 units high whatever the window's size; the dots in the window case rely on
// that.
void windowFrame(Canvas &g, qreal x, qreal y, qreal width, qreal h)
{
    g.rrect(x, y, width, h, 2);
    g.line(x, y + 3.5, x + width, y + 3.5);
}

// The arc runs from 125 degrees over 290 to 55, leaving a 70 degree gap centred on the top for the
// bar to pass through. With `cut` set the sign is erased from a disc that must already be painted,
// in a slightly wider line.
void power(Canvas &g, bool cut)
{
    const QPainterPath arc = arcPath(10, 10.5, 4.2, 125, 290);
    const QPainterPath bar = poly({{10, 5}, {10, 10}}, false);
    if (cut) {
        g.cutStroke(arc, g.width() * 1.1);
        g.cutStroke(bar, g.width() * 1.1);
    } else {
        g.stroke(arc);
        g.stroke(bar);
    }
}

// The handle leaves the lens at its lower right edge and ends 2.1 radii from the centre: for a
// lens of 5.5 at (8.5, 8.5) that is about (16.7, 16.7).
void magnifierAt(Canvas &g, qreal cx, qreal cy, qreal r)
{
    g.circle(cx, cy, r);
    const QPointF a = onCircle(cx, cy, r, -45);
    const QPointF b = onCircle(cx, cy, r * 2.1, -45);
    g.line(a.x(), a.y(), b.x(), b.y(), g.width() * 1.4);
}

} // namespace

// Coordinates and strokeWidth share the painter's units, so a scaled painter scales the lines too.
// The cut-outs clear whatever is underneath, background included, hence the need for a separate
// transparent image. Pen and brush are left changed on return.
void paint(QPainter &painter, Glyph glyph, const QColor &color, qreal strokeWidth)
{
    Canvas g(painter, color, strokeWidth);
    const qreal w = strokeWidth;
    // There is no default branch: a glyph without a case paints nothing.
    switch (glyph) {
    case Glyph::placeholder: {
        g.rrect(3, 3, 14, 14, 3.5);
        // The question mark's hook runs clockwise from 160 to -90 degrees, ending at (10, 10.6),
        // exactly where the stem begins.
        g.stroke(arcPath(10, 8, 2.6, 160, -250));
        g.line(10, 10.6, 10, 11.8);
        g.disc(10, 14.3, w * 0.7);
        break;
    }
    case Glyph::accessibility:
        g.circle(10, 10, 8.2);
        g.disc(10, 5.6, 1.5);
        g.line(5.8, 8.2, 14.2, 8.2);
        g.line(10, 8.2, 10, 11.6);
        g.stroke(poly({{7.2, 15.4}, {10, 11.6}, {12.8, 15.4}}, false));
        break;
    case Glyph::appDashed: {
        QPen pen(color, w, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
        // Dash lengths count in line widths, and the round caps add half a width at each end, so
        // 1.6 on and 1.9 off look like 2.6 on and 0.9 off.
        pen.setDashPattern({1.6, 1.9});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rrectPath(3, 3, 14, 14, 4));
        break;
    }
    case Glyph::arrowUp:
        g.line(10, 16.5, 10, 3.5);
        g.head(10, 3.5, 90, 5.5);
        break;
    case Glyph::arrowUpDown:
        g.line(7, 16, 7, 4);
        g.head(7, 4, 90);
        g.line(13, 4, 13, 16);
        g.head(13, 16, -90);
        break;
    case Glyph::arrowUpRight:
        g.line(5, 15, 15, 5);
        g.stroke(poly({{7.5, 5}, {15, 5}, {15, 12.5}}, false));
        break;
    case Glyph::bell:
        g.fill(bellPath());
        // The disc's top at 14.7 overlaps the rim at 15, so bell and clapper join without a gap.
        g.disc(10, 16.6, 1.9);
        break;
    case Glyph::bellSlash:
        g.stroke(bellPath());
        g.stroke(arcPath(10, 16.3, 1.8, 180, 180));
        g.line(3, 3, 17, 17);
        break;
    case Glyph::bolt:
        g.circle(10, 10, 8.2);
        // The bolt is point-symmetric about (10, 10), so its corners move in pairs: (4.5, 10.8)
        // answers to (15.5, 9.2).
        g.fill(poly({{4.5, 10.8}, {10.5, 5.2}, {9.6, 9.2}, {15.5, 9.2}, {9.5, 14.8}, {10.4, 10.8}}, true));
        break;
    case Glyph::brain: {
        // A head in profile, facing forward, with the brain's folds inside.
        QPainterPath head;
        head.moveTo(6.5, 18.5);
        head.lineTo(6.5, 15);
        head.cubicTo(4, 13.6, 2.5, 11.2, 2.5, 8.5);
        head.cubicTo(2.5, 4.6, 5.8, 1.8, 9.8, 1.8);
        head.cubicTo(13.6, 1.8, 16.3, 4.4, 16.3, 7.8);
        head.lineTo(18, 11.2);
        head.lineTo(16.3, 11.7);
        head.lineTo(16.3, 14);
        head.cubicTo(16.3, 15, 15.6, 15.6, 14.6, 15.6);
        head.lineTo(12.8, 15.6);
        head.lineTo(12.8, 18.5);
        // Left open, so no line closes the neck between x = 6.5 and 12.8.
        g.stroke(head);
        QPainterPath folds;
        folds.moveTo(6.2, 9.8);
        folds.cubicTo(5, 8, 6.4, 5.6, 8.4, 6.2);
        folds.cubicTo(9, 4.6, 11.6, 4.6, 12.2, 6.4);
        folds.cubicTo(13.8, 6.6, 14, 9, 12.6, 9.8);
        folds.cubicTo(12.4, 11.4, 10, 11.8, 9.4, 10.6);
        folds.cubicTo(8.4, 11.4, 6.8, 11, 6.2, 9.8);
        g.stroke(folds, w * 0.8);
        break;
    }
    case Glyph::bubbleFill:
        g.fill(bubblePath(2.5, 3.5, 15, 11));
        break;
    case Glyph::bubbles:
        g.fill(bubblePath(1.5, 2.5, 11, 8));
        // Clears a margin around the front bubble before it is drawn, 1.3 units at its left and
        // top. Without it the two bubbles would merge into one blob, as they share a colour.
        g.cutFill(rrectPath(6.2, 7.2, 13, 9.6, 4));
        g.fill(rrectPath(7.5, 8.5, 11, 7.5, 3));
        g.fill(poly({{15, 15}, {16.5, 18}, {12.5, 15.5}}, true));
        break;
    case Glyph::calendar:
        g.rrect(2.5, 4, 15, 13.5, 2.5);
        g.line(2.5, 8, 17.5, 8);
        g.line(6.5, 2.5, 6.5, 5.5);
        g.line(13.5, 2.5, 13.5, 5.5);
        g.disc(7, 11.5, w * 0.7);
        g.disc(10, 11.5, w * 0.7);
        g.disc(13, 11.5, w * 0.7);
        g.disc(7, 14.5, w * 0.7);
        break;
    case Glyph::chartBar:
        // Each bar's top and height add up to 16, which keeps the bars on a common base above the
        // axis line.
        g.rrectFill(4, 11, 3, 5, 0.8);
        g.rrectFill(8.5, 7, 3, 9, 0.8);
        g.rrectFill(13, 4, 3, 12, 0.8);
        g.line(2.5, 17.5, 17.5, 17.5);
        break;
    case Glyph::chartLine:
        g.stroke(poly({{2.5, 2.5}, {2.5, 17.5}, {17.5, 17.5}}, false));
        g.stroke(poly({{5, 14}, {8.5, 10}, {11, 12}, {16, 5.5}}, false));
        // 52 degrees is the slope of the last segment, which rises 6.5 over a run of 5.
        g.head(16, 5.5, 52, 3.2);
        break;
    case Glyph::checkCircleFill:
        g.disc(10, 10, 8.5);
        g.cutStroke(poly({{6, 10.3}, {8.8, 13}, {14, 7.2}}, false), w * 1.2);
        break;
    case Glyph::checklist:
        for (qreal y : {5.0, 10.0, 15.0}) {
            g.stroke(poly({{2.5, y}, {4, y + 1.5}, {6.8, y - 1.8}}, false));
            g.line(9.5, y, 17.5, y);
        }
        break;
    case Glyph::circle:
        g.circle(10, 10, 8);
        break;
    case Glyph::circleDotted:
        for (int i = 0; i < 12; ++i) {
            const QPointF p = onCircle(10, 10, 8, i * 30);
            g.disc(p.x(), p.y(), w * 0.6);
        }
        break;
    case Glyph::clipboard:
        g.rrect(4, 3.5, 12, 14.5, 2);
        g.rrectFill(7, 2, 6, 3, 1);
        g.line(7, 9, 13, 9);
        g.line(7, 12, 13, 12);
        g.line(7, 15, 11, 15);
        break;
    case Glyph::clockCheck:
        g.circle(9, 9, 6.8);
        g.stroke(poly({{9, 5.2}, {9, 9}, {11.5, 10.5}}, false));
        // Has to come after the clock and before the tick: it takes a bite out of the ring, and
        // the tick then stands in the cleared space.
        g.cutFill(circlePath(15, 15, 4.6));
        g.stroke(poly({{12.6, 15}, {14.3, 16.6}, {17.4, 13.4}}, false));
        break;
    case Glyph::code:
        g.stroke(poly({{6, 5.5}, {2, 10}, {6, 14.5}}, false));
        g.stroke(poly({{14, 5.5}, {18, 10}, {14, 14.5}}, false));
        g.line(11.5, 4.5, 8.5, 15.5);
        break;
    case Glyph::compass:
        g.circle(10, 10, 8.2);
        // The two needle halves share the edge from (8.7, 8.7) to (11.3, 11.3), one solid and one
        // in outline, so moving that edge means changing both lines.
        g.fill(poly({{14, 6}, {11.3, 11.3}, {8.7, 8.7}}, true));
        g.stroke(poly({{6, 14}, {8.7, 8.7}, {11.3, 11.3}}, true), w * 0.8);
        break;
    case Glyph::compose:
        g.stroke(poly({{10, 3.5}, {4.5, 3.5}, {3.5, 4.5}, {3.5, 16.5}, {4.5, 17.5}, {15.5, 17.5}, {16.5, 16.5}, {16.5, 10}},
                      false));
        g.fill(poly({{15.2, 2.2}, {17.8, 4.8}, {10.2, 12.4}, {7, 13}, {7.6, 9.8}}, true));
        break;
    case Glyph::cursor:
        g.fill(poly({{5, 2.5}, {5, 16}, {8.4, 12.8}, {10.8, 17.8}, {13, 16.8}, {10.6, 11.9}, {15.2, 11.6}}, true));
        break;
    case Glyph::desktop:
        g.rrect(2, 3, 16, 11, 1.8);
        g.line(10, 14, 10, 17);
        g.line(6.5, 17, 13.5, 17);
        break;
    case Glyph::document:
        g.fill(documentPath());
        // Follows the page's slanted corner, from (12, 2.5) to (15.5, 6), so it has to move with
        // documentPath().
        g.cutStroke(poly({{12, 2.5}, {12, 6}, {15.5, 6}}, false), w * 0.8);
        break;
    case Glyph::documentSearch:
        g.stroke(poly({{11, 17.5}, {4, 17.5}, {4, 2.5}, {11, 2.5}, {14.5, 6}, {14.5, 8}}, false));
        g.line(6.5, 7, 10, 7);
        g.line(6.5, 10, 9, 10);
        magnifierAt(g, 13.2, 12.8, 2.8);
        break;
    case Glyph::documentText:
        g.fill(documentPath());
        // The line at y = 15 stops at x = 11 instead of 13.2, like the short last line of a
        // paragraph.
        for (qreal y : {9.0, 12.0, 15.0})
            g.cutStroke(poly({{7.3, y}, {y < 14 ? 13.2 : 11, y}}, false), w * 0.8);
        break;
    case Glyph::download:
        g.stroke(poly({{6, 8}, {3.5, 8}, {3.5, 17.5}, {16.5, 17.5}, {16.5, 8}, {14, 8}}, false));
        g.line(10, 2.5, 10, 12.5);
        g.head(10, 12.5, -90);
        break;
    case Glyph::envelope:
        g.rrectFill(2, 4.5, 16, 11, 2);
        g.cutStroke(poly({{3, 5.8}, {10, 11}, {17, 5.8}}, false), w * 0.9);
        break;
    case Glyph::exclamationCircle:
        g.disc(10, 10, 8.5);
        g.cutStroke(poly({{10, 5.5}, {10, 10.8}}, false), w * 1.2);
        g.cutFill(circlePath(10, 14, w * 0.8));
        break;
    case Glyph::expand:
        g.line(4, 4, 9, 9);
        g.stroke(poly({{4, 9}, {4, 4}, {9, 4}}, false));
        g.line(16, 16, 11, 11);
        g.stroke(poly({{16, 11}, {16, 16}, {11, 16}}, false));
        break;
    case Glyph::folder: {
        QPainterPath path;
        path.moveTo(2.5, 5.5);
        path.quadTo(2.5, 4, 4, 4);
        path.lineTo(7.8, 4);
        path.lineTo(9.6, 6);
        path.lineTo(16, 6);
        path.quadTo(17.5, 6, 17.5, 7.5);
        path.lineTo(17.5, 15);
        path.quadTo(17.5, 16.5, 16, 16.5);
        path.lineTo(4, 16.5);
        path.quadTo(2.5, 16.5, 2.5, 15);
        path.closeSubpath();
        g.fill(path);
        // Separates the folder's back and tab from its front, which are one filled shape until
        // here.
        g.cutStroke(poly({{2.5, 8.3}, {17.5, 8.3}}, false), w * 0.7);
        break;
    }
    case Glyph::forward: {
        QPainterPath path;
        path.moveTo(11.5, 3.5);
        path.lineTo(18, 9.5);
        path.lineTo(11.5, 15.5);
        path.lineTo(11.5, 12);
        path.cubicTo(7.5, 12, 4.5, 13.2, 2.5, 16.5);
        path.cubicTo(3, 11, 6, 7.4, 11.5, 7);
        path.closeSubpath();
        g.fill(path);
        break;
    }
    case Glyph::gauge:
        // Runs from -30 to 210 degrees, leaving the lower 120 degrees of the dial open.
        g.stroke(arcPath(10, 11.5, 7.5, -30, 240));
        g.line(10, 11.5, 13.6, 7.2, w * 1.1);
        g.disc(10, 11.5, 1.6);
        break;
    // Eight thick spokes are the teeth; the disc then hides their inner ends and the hole is cut
    // last. The round caps add 1.3, so the teeth reach 9.5 from the centre. Their width is a fixed
    // 2.6 and doesn't follow the stroke width.
    case Glyph::gear: {
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * 45.0;
            const QPointF p1 = onCircle(10, 10, 5.5, a);
            const QPointF p2 = onCircle(10, 10, 8.2, a);
            teeth.moveTo(p1);
            teeth.lineTo(p2);
        }
        g.stroke(teeth, 2.6);
        g.disc(10, 10, 6.2);
        g.cutFill(circlePath(10, 10, 2.4));
        break;
    }
    case Glyph::globe: {
        g.circle(10, 10, 8);
        QPainterPath meridian;
        meridian.addEllipse(QRectF(6.2, 2, 7.6, 16));
        g.stroke(meridian, w * 0.8);
        g.line(2, 10, 18, 10, w * 0.8);
        // The curved parallels are short pieces of large circles centred beyond the globe's
        // middle: this one peaks at y = 6.5 and the next mirrors it at 13.5.
        g.stroke(arcPath(10, 17.5, 11, 63, 54), w * 0.8);
        g.stroke(arcPath(10, 2.5, 11, -63, -54), w * 0.8);
        break;
    }
    case Glyph::hand:
        g.stroke(handPath(), w * 0.85);
        break;
    case Glyph::handFill:
        g.fill(handPath());
        break;
    case Glyph::history:
        g.stroke(arcPath(10.5, 10, 7, 200, -330));
        g.filledHead(onCircle(10.5, 10, 7, 200).x(), onCircle(10.5, 10, 7, 200).y(), 105, 3.6);
        g.stroke(poly({{10.5, 6}, {10.5, 10.2}, {13.3, 12}}, false));
        break;
    case Glyph::keyboard:
        g.rrect(1.5, 5, 17, 10.5, 2);
        for (qreal x : {4.8, 8.3, 11.7, 15.2})
            g.disc(x, 8.2, w * 0.65);
        for (qreal x : {6.5, 10.0, 13.5})
            g.disc(x, 10.6, w * 0.65);
        g.line(6.5, 13, 13.5, 13);
        break;
    case Glyph::link: {
        g.circle(10, 10, 8.3);
        // Two links of a chain, crossing the circle's centre at an angle.
        painter.save();
        // With the origin at the centre, the links can be laid out on a level axis, from -5.6 to
        // 0.8 and from -0.8 to 5.6, so they overlap by 1.6. The negative angle tilts them up to
        // the right.
        painter.translate(10, 10);
        painter.rotate(-45);
        g.stroke(rrectPath(-5.6, -1.7, 6.4, 3.4, 1.7), w * 0.9);
        g.stroke(rrectPath(-0.8, -1.7, 6.4, 3.4, 1.7), w * 0.9);
        painter.restore();
        break;
    }
    case Glyph::listBullet:
        for (qreal y : {5.0, 10.0, 15.0}) {
            g.disc(4, y, 1.3);
            g.line(8, y, 17.5, y);
        }
        break;
    case Glyph::listRect:
        g.rrect(2, 3, 16, 14, 2.2);
        for (qreal y : {7.0, 10.0, 13.0}) {
            g.disc(5.6, y, 0.9);
            g.line(8, y, 14.8, y, w * 0.85);
        }
        break;
    case Glyph::lock:
        g.rrectFill(4, 8.5, 12, 9, 2);
        g.stroke(poly({{6.8, 8.5}, {6.8, 6}}, false));
        // A half circle over the top. Its radius of 3.2 puts its ends at x = 6.8 and 13.2, where
        // the two straight legs stand.
        g.stroke(arcPath(10, 6, 3.2, 180, -180));
        g.stroke(poly({{13.2, 6}, {13.2, 8.5}}, false));
        break;
    case Glyph::lockShield:
        g.fill(shieldPath());
        g.cutFill(rrectPath(7, 9, 6, 4.6, 1));
        g.cutStroke(arcPath(10, 8.6, 1.9, 180, -180), w * 0.8);
        g.cutStroke(poly({{8.1, 8.6}, {8.1, 9.2}}, false), w * 0.8);
        g.cutStroke(poly({{11.9, 8.6}, {11.9, 9.2}}, false), w * 0.8);
        break;
    case Glyph::magnifier:
        magnifierAt(g, 8.5, 8.5, 5.5);
        break;
    case Glyph::merge:
        g.stroke(poly({{5, 3.5}, {5, 6}}, false));
        g.stroke(poly({{15, 3.5}, {15, 6}}, false));
        {
            // Two subpaths meeting at (10, 13); the second alone goes on to form the common stem.
            QPainterPath path;
            path.moveTo(5, 6);
            path.cubicTo(5, 10, 10, 9.5, 10, 13);
            path.moveTo(15, 6);
            path.cubicTo(15, 10, 10, 9.5, 10, 13);
            path.lineTo(10, 14.5);
            g.stroke(path);
        }
        // Points down with its base near y = 14.6, so it takes over where the stem ends at 14.5.
        g.filledHead(10, 18, -90, 4);
        break;
    case Glyph::mic:
        // A radius of half the width turns the rectangle into a capsule.
        g.rrectFill(7, 1.8, 6, 10.5, 3);
        g.stroke(arcPath(10, 9, 5, 180, 180));
        g.line(10, 14, 10, 17.5);
        g.line(7, 17.5, 13, 17.5);
        break;
    case Glyph::nodes: {
        // Canvas strokes solid lines, so the dotted triangle goes straight to the painter. The
        // discs come afterwards to cover its corners.
        QPen pen(color, w * 0.8, Qt::DotLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(poly({{10, 4}, {16, 15}, {4, 15}}, true));
        g.disc(10, 4, 2.4);
        g.disc(16, 15, 2.4);
        g.disc(4, 15, 2.4);
        break;
    }
    case Glyph::number:
        g.line(8.2, 3, 6.6, 17);
        g.line(13.4, 3, 11.8, 17);
        g.line(3.5, 7.5, 16.5, 7.5);
        g.line(3, 12.5, 16, 12.5);
        break;
    case Glyph::palette: {
        QPainterPath path;
        path.moveTo(10, 2.5);
        path.cubicTo(14.7, 2.5, 18, 5.6, 18, 9.6);
        path.cubicTo(18, 12.6, 15.8, 13.4, 14, 13.2);
        path.cubicTo(12.4, 13, 11.5, 14, 12, 15.4);
        path.cubicTo(12.6, 17, 11.5, 17.8, 10, 17.8);
        path.cubicTo(5.6, 17.8, 2, 14.4, 2, 10);
        path.cubicTo(2, 5.8, 5.6, 2.5, 10, 2.5);
        path.closeSubpath();
        g.stroke(path);
        g.disc(6.3, 8.5, 1.3);
        g.disc(9.6, 6, 1.3);
        g.disc(13.3, 7.2, 1.3);
        g.disc(6.5, 12.6, 1.3);
        break;
    }
    case Glyph::paperclip: {
        // One continuous open path, so the wire has two free ends and smooth joins throughout.
        QPainterPath path;
        path.moveTo(13.5, 6.5);
        path.lineTo(13.5, 13.5);
        path.cubicTo(13.5, 18.3, 6.5, 18.3, 6.5, 13.5);
        path.lineTo(6.5, 5);
        path.cubicTo(6.5, 1.8, 11, 1.8, 11, 5);
        path.lineTo(11, 13);
        path.cubicTo(11, 14.8, 9, 14.8, 9, 13);
        path.lineTo(9, 6.5);
        g.stroke(path);
        break;
    }
    case Glyph::paperplane:
        g.stroke(poly({{2, 9.2}, {18, 2.5}, {12, 17.5}, {9.5, 10.8}}, true));
        g.line(9.5, 10.8, 18, 2.5, w * 0.8);
        break;
    case Glyph::paperplaneFill:
        g.fill(poly({{2, 9.2}, {18, 2.5}, {12, 17.5}, {9.5, 10.8}}, true));
        // Stops at (15.5, 5), short of the tip at (18, 2.5), so the two wings stay joined at the
        // nose.
        g.cutStroke(poly({{9.5, 10.8}, {15.5, 5}}, false), w * 0.7);
        break;
    case Glyph::path: {
        g.disc(4.5, 4.5, 2.2);
        g.disc(15.5, 15.5, 2.2);
        QPainterPath curve;
        // The curve starts and ends 0.1 outside the two discs: 4.5 + 2.2 + 0.1 = 6.8, and likewise
        // 13.2 at the other end.
        curve.moveTo(4.5, 6.8);
        curve.cubicTo(4.5, 14, 15.5, 6, 15.5, 13.2);
        g.stroke(curve);
        break;
    }
    case Glyph::pause:
        g.rrectFill(5, 3.5, 3.6, 13, 1);
        g.rrectFill(11.4, 3.5, 3.6, 13, 1);
        break;
    case Glyph::pauseCircle:
        g.disc(10, 10, 8.5);
        g.cutFill(rrectPath(7, 6, 2.2, 8, 0.6));
        g.cutFill(rrectPath(10.8, 6, 2.2, 8, 0.6));
        break;
    case Glyph::pencil:
        g.fill(poly({{14, 2.5}, {17.5, 6}, {7.5, 16}, {3, 17}, {4, 12.5}}, true));
        g.cutStroke(poly({{12, 4.5}, {15.5, 8}}, false), w * 0.7);
        break;
    case Glyph::people:
        g.fill(personPath(4.6, 4.8, 0.6));
        g.fill(personPath(15.4, 4.8, 0.6));
        // A larger copy of the middle person, 0.86 against 0.78, is cleared from the two outer
        // ones first, which leaves a gap around the figure drawn next.
        g.cutFill(personPath(10, 2.2, 0.86));
        g.fill(personPath(10, 3.2, 0.78));
        break;
    case Glyph::person:
        g.fill(personPath(10, 2, 1.0));
        break;
    case Glyph::phoneBubble:
        g.fill(bubblePath(2, 3, 16, 11.5));
        // The lower part of a circle, from 215 to 325 degrees, cut in a thick line as the handset.
        g.cutStroke(arcPath(10, 5.5, 4.2, 215, 110), w * 1.3);
        break;
    case Glyph::photo:
        g.rrectFill(2, 3.5, 16, 13, 2.2);
        g.cutFill(poly({{3.5, 15}, {8, 9}, {11, 12.5}, {13, 10.5}, {16.5, 15}}, true));
        g.cutFill(circlePath(13.5, 7, 1.6));
        break;
    case Glyph::photos:
        // Just the visible edges of the rear picture are drawn, so nothing has to be cleared
        // behind the front one.
        g.stroke(poly({{5.5, 4}, {5.5, 2.8}, {18, 2.8}, {18, 12.5}, {16.5, 12.5}}, false), w * 0.9);
        g.rrect(2, 6, 13, 11, 1.8);
        g.stroke(poly({{3.2, 15.5}, {6.8, 11}, {9.2, 13.5}, {11, 12}, {14, 15.5}}, false), w * 0.8);
        break;
    case Glyph::play:
        g.fill(poly({{6, 3.5}, {16.5, 10}, {6, 16.5}}, true));
        break;
    case Glyph::plus:
        g.line(10, 3.5, 10, 16.5);
        g.line(3.5, 10, 16.5, 10);
        break;
    case Glyph::powerCircle:
        g.circle(10, 10, 8.2);
        power(g, false);
        break;
    case Glyph::powerCircleFill:
        g.disc(10, 10, 8.6);
        // Erases the sign from the disc, so the disc has to be painted first.
        power(g, true);
        break;
    case Glyph::refresh:
        // Runs clockwise from 60 degrees to 120, which leaves a 60 degree opening at the top.
        g.stroke(arcPath(10, 10.5, 6.5, 60, -300));
        g.filledHead(onCircle(10, 10.5, 6.5, 60).x() + 0.6, onCircle(10, 10.5, 6.5, 60).y() - 0.2, -20, 4.2);
        break;
    case Glyph::scope:
        g.circle(10, 10, 6.8);
        g.line(10, 1.8, 10, 5.5);
        g.line(10, 14.5, 10, 18.2);
        g.line(1.8, 10, 5.5, 10);
        g.line(14.5, 10, 18.2, 10);
        g.disc(10, 10, 1.4);
        break;
    case Glyph::seal: {
        QPainterPath star;
        for (int i = 0; i < 24; ++i) {
            // Alternates between two radii every 15 degrees, so 24 points make 12 shallow teeth,
            // the first one at the top.
            const QPointF p = onCircle(10, 10, i % 2 == 0 ? 8.5 : 7.2, 90 + i * 15);
            if (i == 0)
                star.moveTo(p);
            else
                star.lineTo(p);
        }
        star.closeSubpath();
        g.stroke(star, w * 0.9);
        g.stroke(poly({{6.6, 10.2}, {9, 12.5}, {13.4, 7.6}}, false));
        break;
    }
    case Glyph::server:
        g.rrect(2.5, 3, 15, 6, 1.5);
        g.rrect(2.5, 11, 15, 6, 1.5);
        g.disc(5.5, 6, 0.9);
        g.disc(5.5, 14, 0.9);
        g.line(9, 6, 14.5, 6, w * 0.8);
        g.line(9, 14, 14.5, 14, w * 0.8);
        break;
    case Glyph::shieldExclamation:
        g.stroke(shieldPath());
        g.line(10, 6, 10, 10.5, w * 1.1);
        g.disc(10, 13.5, w * 0.75);
        break;
    case Glyph::shieldHalf: {
        g.stroke(shieldPath());
        QPainterPath left;
        left.moveTo(10, 2);
        left.lineTo(10, 18);
        // The same curve as the left side of shieldPath(), so that the solid half fits the
        // outline.
        left.cubicTo(6, 15.5, 3.5, 11, 3.5, 4.5);
        left.closeSubpath();
        g.fill(left);
        break;
    }
    case Glyph::sliders:
        // Each pair is the height of a track and the position of its knob, in that order.
        for (auto [y, x] : {std::pair{4.5, 6.5}, std::pair{10.0, 13.0}, std::pair{15.5, 9.0}}) {
            g.line(2.5, y, 17.5, y);
            g.disc(x, y, 2.3);
        }
        break;
    case Glyph::sparkles:
        g.fill(sparkle(8, 11.5, 6.5));
        g.fill(sparkle(15, 4.5, 3));
        g.fill(sparkle(15.5, 15.5, 2));
        break;
    case Glyph::sparklesSquare:
        g.stroke(poly({{5, 4.5}, {5, 2.5}, {17.5, 2.5}, {17.5, 15}, {15.5, 15}}, false), w * 0.9);
        g.rrectFill(2.5, 5, 12.5, 12.5, 2.5);
        g.cutFill(sparkle(8.7, 11.3, 4.3));
        break;
    case Glyph::speaker1:
    case Glyph::speaker2:
        g.fill(poly({{2.5, 7.5}, {5.5, 7.5}, {9.5, 4}, {9.5, 16}, {5.5, 12.5}, {2.5, 12.5}}, true));
        // Centred on the speaker's right edge and spanning 50 degrees above and below the
        // horizontal. The louder variant adds a second arc of twice the radius.
        g.stroke(arcPath(9.5, 10, 3.3, -50, 100));
        if (glyph == Glyph::speaker2)
            g.stroke(arcPath(9.5, 10, 6.6, -50, 100));
        break;
    case Glyph::stack:
        g.rrect(2.5, 2.5, 10, 10, 1.8);
        g.stroke(poly({{14.5, 4.5}, {14.5, 14.5}, {4.5, 14.5}}, false), w * 0.9);
        g.stroke(poly({{17.5, 7.5}, {17.5, 17.5}, {7.5, 17.5}}, false), w * 0.9);
        break;
    case Glyph::stethoscope: {
        QPainterPath tube;
        tube.moveTo(4.5, 2.5);
        tube.lineTo(4.5, 7);
        tube.cubicTo(4.5, 10.5, 10.5, 10.5, 10.5, 7);
        tube.lineTo(10.5, 2.5);
        // A second subpath: the single tube starts just under the lowest point of the U, about y =
        // 9.6, and ends at (15, 11.5), the bottom edge of the chest piece.
        tube.moveTo(7.5, 9.8);
        tube.lineTo(7.5, 13);
        tube.cubicTo(7.5, 17.5, 15, 17.5, 15, 13);
        tube.lineTo(15, 11.5);
        g.stroke(tube);
        g.circle(15, 9.5, 2);
        break;
    }
    case Glyph::stop:
        g.rrectFill(4, 4, 12, 12, 2.2);
        break;
    case Glyph::stopCircle:
        g.disc(10, 10, 8.5);
        g.cutFill(rrectPath(6.8, 6.8, 6.4, 6.4, 1.2));
        break;
    case Glyph::sync:
        // Two arcs of 140 degrees with 40 degree gaps. Each head sits at the counter-clockwise end
        // of its arc, at 160 and 340 degrees, nudged by 0.4 along its direction.
        g.stroke(arcPath(10, 10, 6.5, 20, 140));
        g.filledHead(onCircle(10, 10, 6.5, 160).x(), onCircle(10, 10, 6.5, 160).y() + 0.4, -100, 3.8);
        g.stroke(arcPath(10, 10, 6.5, 200, 140));
        g.filledHead(onCircle(10, 10, 6.5, 340).x(), onCircle(10, 10, 6.5, 340).y() - 0.4, 80, 3.8);
        break;
    case Glyph::textBubble:
        g.stroke(bubblePath(2.5, 3.5, 15, 11));
        g.line(6, 7.5, 14, 7.5, w * 0.85);
        g.line(6, 10.5, 11.5, 10.5, w * 0.85);
        break;
    case Glyph::textForward:
        g.fill(poly({{2.5, 3.2}, {7, 5.8}, {2.5, 8.4}}, true));
        g.line(9.5, 5.8, 17.5, 5.8);
        g.line(2.5, 11, 17.5, 11);
        g.line(2.5, 15.8, 17.5, 15.8);
        break;
    case Glyph::trash:
        g.line(3, 5, 17, 5);
        g.stroke(poly({{7.5, 5}, {7.5, 2.8}, {12.5, 2.8}, {12.5, 5}}, false));
        g.stroke(poly({{4.8, 5}, {5.8, 17.5}, {14.2, 17.5}, {15.2, 5}}, false));
        g.line(8.3, 8, 8.6, 14.5, w * 0.8);
        g.line(11.7, 8, 11.4, 14.5, w * 0.8);
        break;
    case Glyph::video:
        g.rrectFill(1.8, 5, 11.5, 10, 2.2);
        g.fill(poly({{14, 9}, {18.5, 5.8}, {18.5, 14.2}, {14, 11}}, true));
        break;
    case Glyph::viewfinder:
    case Glyph::viewfinderText:
        g.stroke(poly({{2.5, 6.5}, {2.5, 2.5}, {6.5, 2.5}}, false));
        g.stroke(poly({{13.5, 2.5}, {17.5, 2.5}, {17.5, 6.5}}, false));
        g.stroke(poly({{17.5, 13.5}, {17.5, 17.5}, {13.5, 17.5}}, false));
        g.stroke(poly({{6.5, 17.5}, {2.5, 17.5}, {2.5, 13.5}}, false));
        // Both glyphs share the four corner brackets and differ in what they frame.
        if (glyph == Glyph::viewfinder) {
            g.circle(10, 10, 3.4);
        } else {
            g.line(6, 7.5, 14, 7.5, w * 0.85);
            g.line(6, 10.3, 14, 10.3, w * 0.85);
            g.line(6, 13.1, 11, 13.1, w * 0.85);
        }
        break;
    case Glyph::warning: {
        QPainterPath triangle = poly({{10, 2.2}, {18.6, 17}, {1.4, 17}}, true);
        QPainterPathStroker rounder(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Uniting the triangle with its own 2.4 wide outline rounds the corners and grows it by
        // 1.2 on each side, so the base lands at y = 18.2. The stroker supplies geometry alone;
        // the pen's black never shows.
        g.fill(triangle.united(rounder.createStroke(triangle)));
        g.cutStroke(poly({{10, 7}, {10, 11.5}}, false), w * 1.2);
        g.cutFill(circlePath(10, 14.5, w * 0.8));
        break;
    }
    case Glyph::waveform:
    case Glyph::waveformMic: {
        const bool mic = glyph == Glyph::waveformMic;
        const qreal xs[] = {3, 6, 9, 12, 15, 18};
        const qreal hs[] = {4, 10, 15, 8, 12, 5};
        // With the microphone, the first three bars are kept and shifted by 0.5 instead of 1.5, to
        // x = 2.5, 5.5 and 8.5, which leaves the right side free. Bars are centred on y = 10, so a
        // height of 15 spans 2.5 to 17.5.
        const int n = mic ? 3 : 6;
        for (int i = 0; i < n; ++i)
            g.line(xs[i] - (mic ? 0.5 : 1.5), 10 - hs[i] / 2, xs[i] - (mic ? 0.5 : 1.5), 10 + hs[i] / 2);
        if (mic) {
            g.rrectFill(12.5, 3, 4, 7.5, 2);
            // The lower half of a circle; its lowest point, 8 + 3.5 = 11.5, is where the stem
            // starts.
            g.stroke(arcPath(14.5, 8, 3.5, 180, 180), w * 0.85);
            g.line(14.5, 11.5, 14.5, 14.5, w * 0.85);
        }
        break;
    }
    case Glyph::window:
        windowFrame(g, 2, 3.5, 16, 13);
        g.disc(4.4, 5.2, 0.6);
        g.disc(6.2, 5.2, 0.6);
        g.disc(8, 5.2, 0.6);
        break;
    case Glyph::windowCursor:
        windowFrame(g, 1.5, 2.5, 14, 11);
        // Clears the window's lower right part before the pointer is drawn, so the frame doesn't
        // run through it.
        g.cutFill(poly({{9.5, 7.5}, {9.5, 19.5}, {19.5, 19.5}, {19.5, 7.5}}, true));
        g.fill(poly({{11, 8.5}, {11, 18}, {13.4, 15.8}, {15, 19.2}, {16.6, 18.5}, {15, 15.1}, {18.2, 14.9}}, true));
        break;
    case Glyph::windowPlus:
        windowFrame(g, 1.5, 2.5, 14, 12);
        // The cleared disc reaches 5 units from the plus sign's centre while its arms reach 3,
        // leaving a gap to the window frame.
        g.cutFill(circlePath(15, 15, 5));
        g.line(15, 12, 15, 18);
        g.line(12, 15, 18, 15);
        break;
    case Glyph::windows:
        g.stroke(poly({{5.5, 4.5}, {5.5, 2.5}, {18, 2.5}, {18, 13}, {16, 13}}, false), w * 0.9);
        windowFrame(g, 2, 6, 13, 11.5);
        break;
    case Glyph::wrench: {
        // A wrench from the lower left, its open jaw at the upper right, crossed by a
        // screwdriver from the upper left whose handle is at the lower right.
        g.line(4, 16, 11.2, 8.8, w * 1.5);
        g.circle(13.6, 6.4, 3.2);
        // A wedge from the ring's centre towards the upper right opens the jaw. It has to follow
        // the ring, and it comes before the screwdriver so that it can't bite into that.
        g.cutFill(poly({{13.6, 6.4}, {14.6, 1.5}, {18.5, 5.4}}, true));
        g.line(4, 4, 10.5, 10.5, w * 0.9);
        g.line(12, 12, 16, 16, w * 2.2);
        break;
    }
    case Glyph::xmark:
        g.line(4.5, 4.5, 15.5, 15.5);
        g.line(15.5, 4.5, 4.5, 15.5);
        break;
    case Glyph::xmarkCircle:
        g.circle(10, 10, 8.2);
        g.line(7, 7, 13, 13);
        g.line(13, 7, 7, 13);
        break;
    case Glyph::xmarkCircleFill:
        g.disc(10, 10, 8.5);
        // The cross is cleared from the disc, so the background shows through it.
        g.cutStroke(poly({{7, 7}, {13, 13}}, false), w * 1.1);
        g.cutStroke(poly({{13, 7}, {7, 13}}, false), w * 1.1);
        break;
    }
}

} // namespace tavro::glyphs
