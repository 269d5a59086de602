/*
 * Lays out a symbol beside two stacked text labels and refills them on request. The constructor
 * fixes sizes, weights and spacing once; setContent then swaps only the symbol, its colour and the
 * two strings, so one row can be kept while its state changes.
 */
#include "views/components/SymbolTextRow.h"

#include "views/components/ElidingLabel.h"
#include "views/components/SettingsControls.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace tavro {

SymbolTextRow::SymbolTextRow(qreal symbolPointSize, int symbolColumnWidth, int titleLines, QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView)
    , m_title(styledText({}, TextStyle::caption, ColorRole::primary, titleLines, QFont::DemiBold))
    , m_detail(styledText({}, TextStyle::caption2, ColorRole::secondary, 2))
{
    m_symbol->setPointSize(symbolPointSize);
    m_symbol->setWeight(QFont::DemiBold);
    // The height is the same rounded pixel size SymbolView computes for its own glyph box, so only
    // the width departs from the default frame.
    m_symbol->setFrame(
        QSize(symbolColumnWidth, int(std::lround(symbolPixelSize(systemFont(symbolPointSize))))));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
}

void SymbolTextRow::setContent(const SymbolLook &look, const QString &title, const QString &detail)
{
    m_symbol->setSymbol(look.symbol);
    m_symbol->setColor(look.color);
    m_title->setText(title);
    m_detail->setText(detail);
}

} // namespace tavro
