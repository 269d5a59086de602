/*
 * Stacks a symbol, a title and a detail on a tinted panel. Styling and layout are fixed in the
 * constructor, and each setter hands its new content to the child that shows it, which keeps its
 * font and colour.
 */
#include "views/components/EmptyStateCard.h"

#include "views/components/ElidingLabel.h"
#include "views/components/SymbolView.h"

#include <QVBoxLayout>

namespace tavro {

EmptyStateCard::EmptyStateCard(const QString &systemImage, const QString &title, const QString &detail,
                               QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::controlBackground).opacity(0.58), 10, parent),
      m_symbol(new SymbolView(systemImage, 20, ColorRole::accent, this)), m_title(new ElidingLabel(title, this)),
      m_detail(new ElidingLabel(detail, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_symbol->setWeight(QFont::DemiBold);
    // Neither label is given a line limit, so both keep the default of 0 and a long title wraps
    // just as the detail does.
    m_title->setTextStyle(TextStyle::headline);
    m_detail->setTextStyle(TextStyle::caption);
    m_detail->setTextColor(ColorRole::secondary);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(8);
    // The alignment holds the symbol at the leading edge, while the labels fill the card's width.
    stack->addWidget(m_symbol, 0, Qt::AlignLeading);
    stack->addWidget(m_title);
    stack->addWidget(m_detail);
}

void EmptyStateCard::setSystemImage(const QString &systemImage) { m_symbol->setSymbol(systemImage); }
void EmptyStateCard::setTitle(const QString &title) { m_title->setText(title); }
void EmptyStateCard::setDetail(const QString &detail) { m_detail->setText(detail); }

} // namespace tavro
