#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QStringList>

class QPainter;

namespace tavro {

// Symbols by the names the views use ("checkmark.circle.fill"). Each maps to a
// freedesktop icon-theme name where the theme has a fitting icon, and always has a form
// drawn here, so a theme without the icon never leaves a blank button. Symbols are
// single-coloured, like text: a theme icon is recoloured to the symbol's colour.

// Every symbol in the table, in table order.
const QStringList &symbolNames();
bool isKnownSymbol(QStringView name);

// The icon-theme name tried first; empty when the symbol is only drawn.
QString symbolThemeName(QStringView name);

// The symbol in one colour. Never null: an unknown name gives a drawn placeholder
// (and a warning), a missing theme icon the drawn form. `weight` thickens drawn strokes.
QIcon symbolIcon(const QString &name, const QColor &color, QFont::Weight weight = QFont::Normal);

// Paints the symbol into `rect` (kept square, centred).
void paintSymbol(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                 QFont::Weight weight = QFont::Normal);

// The drawn form alone, ignoring the icon theme.
QImage drawnSymbolImage(const QString &name, const QSize &size, qreal devicePixelRatio, const QColor &color,
                        QFont::Weight weight = QFont::Normal);

} // namespace tavro
