/*
 * Draws the chat bar's icons as vector paths, chosen by symbol name. paintSymbol maps the 24-unit
 * grid onto the largest centred square of the box, then strokes or fills the shape in one colour.
 * Cut-outs are subtracted from the shape rather than painted over, so whatever lies behind the
 * icon shows through them.
 */
#include "views/ChatBarSymbols.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tavro::chatbar {

namespace {

Q_LOGGING_CATEGORY(lcViews, "tavro.views")

// Every symbol is drawn on a 24-unit grid and scaled into its box.
constexpr qreal kGrid = 24;

qreal strokeFor(QFont::Weight weight)
{
    if (weight >= QFont::Bold)
        return 2.8;
    if (weight >= QFont::DemiBold)
        return 2.4;
    return 2.0;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QPainterPath roundedRect(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath globe()
{
    QPainterPath disc;
    disc.addEllipse(QRectF(2.5, 2.5, 19, 19));
    // The Americas, cut out of the disc so the background shows through as land.
    QPainterPath land = polygon({{7, 6}, {11, 5}, {13, 7}, {11.5, 9}, {12.5, 11}, {10, 12}, {8, 10.5}, {6, 9}});
    land.addPath(polygon({{11.5, 13}, {15, 13.5}, {15.5, 16}, {13, 20}, {12, 17.5}}));
    land.addPath(polygon({{15.5, 5.5}, {18.5, 7}, {17, 8.5}}));
    return disc.subtracted(land);
}

QPainterPath photo()
{
    QPainterPath frame = roundedRect(QRectF(2, 4, 20, 16), 3);
    // The mountains and the sun are holes in the frame. The sun ends at y = 10, above the nearest
    // peak at 12.5, so the two do not overlap.
    QPainterPath cut = polygon({{4.5, 17.5}, {9.5, 10.5}, {13, 15}, {15.5, 12.5}, {19.5, 17.5}});
    cut.addEllipse(QRectF(14.5, 6.5, 3.5, 3.5));
    return frame.subtracted(cut);
}

QPainterPath page()
{
    // The sheet has a notch at its top right, and the folded corner is a separate piece inside it.
    // Gaps of 2 units, from x = 12.5 to 14.5 and from y = 7.5 to 9.5, keep the two apart.
    QPainterPath sheet = polygon({{5, 2}, {12.5, 2}, {12.5, 9.5}, {19, 9.5}, {19, 22}, {5, 22}});
    sheet.addPath(polygon({{14.5, 2.2}, {18.8, 6.5}, {18.8, 7.5}, {14.5, 7.5}}));
    return sheet;
}

QPainterPath pageWithText()
{
    QPainterPath lines;
    // Each line is 1.5 high with 1.5 between lines. They start below the notch at 9.5 and end at
    // 20, inside the sheet's bottom edge at 22.
    for (const qreal y : {12.5, 15.5, 18.5})
        lines.addRoundedRect(QRectF(7.5, y, 9, 1.5), 0.75, 0.75);
    return page().subtracted(lines);
}

// Each name here needs a matching branch in paintSymbol, otherwise it is listed but draws nothing.
const std::array kNames{u"xmark"_s,
                        u"plus"_s,
                        u"paperplane.fill"_s,
                        u"mic.fill"_s,
                        u"waveform"_s,
                        u"stop.fill"_s,
                        u"arrow.up.left.and.arrow.down.right"_s,
                        u"globe.americas.fill"_s,
                        u"photo.fill"_s,
                        u"video.fill"_s,
                        u"doc.text.fill"_s,
                        u"doc.fill"_s};

} // namespace

const QStringList &symbolNames()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList names(kNames.begin(), kNames.end());
    return names;
}

void paintSymbol(QPainter &painter, const QRectF &box, QStringView name, const QColor &color, QFont::Weight weight)
{
    const qreal side = std::min(box.width(), box.height());
    // Leaving before save() keeps the painter's save and restore calls paired.
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The offset is applied before the scale and so stays in the units of the box. A box of 48 by
    // 24 gives side 24 and moves the symbol 12 to the right.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);

    QPen pen(color, strokeFor(weight), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const auto stroke = [&](const QPainterPath &path) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    const auto fill = [&](const QPainterPath &path) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path);
    };
    const auto lines = [&](std::initializer_list<QLineF> segments) {
        QPainterPath path;
        for (const QLineF &l : segments) {
            path.moveTo(l.p1());
            path.lineTo(l.p2());
        }
        stroke(path);
    };

    if (name == u"xmark") {
        lines({{5, 5, 19, 19}, {19, 5, 5, 19}});
    } else if (name == u"plus") {
        lines({{12, 4, 12, 20}, {4, 12, 20, 12}});
    } else if (name == u"paperplane.fill") {
        // A paper plane flying up and to the right, its fold a thin gap from the tail to the nose.
        const QPainterPath plane = polygon({{2.5, 10.5}, {21.5, 2.5}, {13.5, 21.5}, {10.5, 13.5}});
        fill(plane.subtracted(polygon({{10.2, 13.8}, {21.5, 2.5}, {9.6, 12.4}})));
    } else if (name == u"mic.fill") {
        fill(roundedRect(QRectF(8.5, 2, 7, 12.5), 3.5));
        QPainterPath cup;
        cup.moveTo(5.5, 10.5);
        // Angles run counter-clockwise from the right, so this goes from the left side through the
        // bottom to the right. Its lowest point is y = 17.5, where the stem below begins.
        cup.arcTo(QRectF(5.5, 4.5, 13, 13), 180, 180);
        stroke(cup);
        lines({{12, 17.5, 12, 21}, {8.5, 21.5, 15.5, 21.5}});
    } else if (name == u"waveform") {
        const std::array<qreal, 5> heights{5, 12, 18, 10, 4};
        QPainterPath bars;
        for (std::size_t i = 0; i < heights.size(); ++i) {
            // The five bars stand at x = 4, 8, 12, 16 and 20, centred on y = 12; the tallest, 18,
            // runs from 3 to 21.
            const qreal x = 4 + qreal(i) * 4;
            bars.moveTo(x, 12 - heights[i] / 2);
            bars.lineTo(x, 12 + heights[i] / 2);
        }
        stroke(bars);
    } else if (name == u"stop.fill") {
        fill(roundedRect(QRectF(5, 5, 14, 14), 3));
    } else if (name == u"arrow.up.left.and.arrow.down.right") {
        lines({{4, 4, 10, 10}, {4, 4, 4, 10}, {4, 4, 10, 4}, {20, 20, 14, 14}, {20, 20, 20, 14}, {20, 20, 14, 20}});
    } else if (name == u"globe.americas.fill") {
        fill(globe());
    } else if (name == u"photo.fill") {
        fill(photo());
    } else if (name == u"video.fill") {
        QPainterPath camera = roundedRect(QRectF(1.5, 6, 14.5, 12), 3);
        camera.addPath(polygon({{17, 10}, {22.5, 6.5}, {22.5, 17.5}, {17, 14}}));
        fill(camera);
    } else if (name == u"doc.text.fill") {
        fill(pageWithText());
    } else if (name == u"doc.fill") {
        fill(page());
    } else {
        // An unknown name leaves the box blank and logs a warning, and the painter is still
        // restored below.
        qCWarning(lcViews) << "No drawing for the symbol" << name.toString();
    }
    painter.restore();
}

} // namespace tavro::chatbar
