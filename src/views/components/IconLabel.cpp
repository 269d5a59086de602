/*
 * Puts a symbol and an eliding label in one row and derives the symbol's size, weight, frame and
 * the gap from the widget's own font. The constructor fits them once the row exists, and each
 * later font change fits them again. Text and colour calls are passed on to the two children.
 */
#include "views/components/IconLabel.h"

#include "views/components/ElidingLabel.h"
#include "views/components/SymbolView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>

#include <cmath>

namespace tavro {

IconLabel::IconLabel(const QString &symbol, const QString &text, TextStyle style, std::optional<QFont::Weight> weight,
                     QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolView(this)), m_label(new ElidingLabel(text, this))
{
    setFont(textFont(style, weight));
    m_symbol->setSymbol(symbol);
    m_symbol->setWeight(font().weight());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_label, 1);
    fitSymbolToFont();
}

void IconLabel::setSymbol(const QString &symbol) { m_symbol->setSymbol(symbol); }

void IconLabel::setText(const QString &text) { m_label->setText(text); }

QString IconLabel::text() const { return m_label->text(); }

void IconLabel::setColor(ViewColor color)
{
    m_label->setTextColor(color);
    // Once setSymbolColor has run, the flag stays set and later colours reach the text alone.
    if (!m_ownSymbolColor)
        m_symbol->setColor(color);
}

void IconLabel::setSymbolColor(ViewColor color)
{
    m_ownSymbolColor = true;
    m_symbol->setColor(color);
}

void IconLabel::setMaximumLines(int lines) { m_label->setMaximumLines(lines); }

void IconLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        fitSymbolToFont();
    QWidget::changeEvent(event);
}

// The symbol is as tall as the text's glyphs and centred on its first line.
void IconLabel::fitSymbolToFont()
{
    const QFontMetricsF fm(font());
    const qreal side = symbolPixelSize(font());
    m_symbol->setPointSize(side / fontScale());
    m_symbol->setWeight(font().weight());
    // Rounded up so nothing is cut: a side of 12.3 and a line height of 15.2 give a frame of 13 by
    // 16.
    m_symbol->setFrame(QSize(int(std::ceil(side)), int(std::ceil(fm.height()))));
    // The constructor sets the font before it creates the row, so a font change can arrive here
    // while there is no layout.
    if (auto *row = qobject_cast<QHBoxLayout *>(layout()))
        row->setSpacing(int(std::lround(side * 0.45)));
}

} // namespace tavro
