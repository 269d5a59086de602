/*
 * Builds a tinted panel holding a symbol and two labels, and leaves drawing and text fitting to
 * those children. The constructor sets fonts, colours and layout once; the setters then pass new
 * content to the child that shows it, so a later change keeps the styling.
 */
#include "views/components/DetailChip.h"

#include "views/components/ElidingLabel.h"
#include "views/components/SymbolView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace tavro {

DetailChip::DetailChip(const QString &title, const QString &value, const QString &systemImage, QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::windowBackground).opacity(0.74), 8, parent),
      m_symbol(new SymbolView(this)), m_title(new ElidingLabel(title, this)), m_value(new ElidingLabel(value, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const QFont font = textFont(TextStyle::caption2, QFont::DemiBold);
    m_title->setFont(font);
    m_value->setTextStyle(TextStyle::caption2);
    m_value->setTextColor(ColorRole::secondary);
    m_value->setMaximumLines(1);

    // The symbol is sized like the caption-2 text and centred on the title's line.
    const qreal side = symbolPixelSize(font);
    m_symbol->setSymbol(systemImage);
    m_symbol->setColor(ColorRole::accent);
    m_symbol->setPointSize(side / fontScale());
    m_symbol->setWeight(QFont::DemiBold);
    // Both sides round up so that a fractional size is not cut: a side of 10.4 and a font height
    // of 13.2 give 11 by 14.
    m_symbol->setFrame(QSize(int(std::ceil(side)), int(std::ceil(QFontMetricsF(font).height()))));

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addWidget(m_value);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(int(std::lround(side * 0.45)));
    // Aligned to the top, the frame, as tall as the title's line, stays beside the title instead
    // of centring on both lines.
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
}

void DetailChip::setTitle(const QString &title) { m_title->setText(title); }
void DetailChip::setValue(const QString &value) { m_value->setText(value); }
void DetailChip::setSystemImage(const QString &systemImage) { m_symbol->setSymbol(systemImage); }

} // namespace tavro
