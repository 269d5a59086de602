#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QStringView>

class QPainter;

namespace tavro::chatbar {

// The symbols the chat bar shows, by the names its rules give ("paperplane.fill"), drawn
// here so that no icon theme can leave a button blank.
const QStringList &symbolNames();

// Paints the symbol single-coloured into `box` (kept square, centred). Heavier weights
// draw thicker strokes. An unknown name draws nothing and is logged.
void paintSymbol(QPainter &painter, const QRectF &box, QStringView name, const QColor &color,
                 QFont::Weight weight = QFont::Normal);

} // namespace tavro::chatbar
