#include "views/components/SectionHeader.h"

#include "views/components/ElidingLabel.h"

#include <QVBoxLayout>

namespace tavro {

SectionHeader::SectionHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_title(new ElidingLabel(title, this)), m_subtitle(new ElidingLabel(subtitle, this))
{
    m_title->setTextStyle(TextStyle::title3, QFont::DemiBold);
    m_subtitle->setTextStyle(TextStyle::caption);
    m_subtitle->setTextColor(ColorRole::secondary);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(m_title);
    stack->addWidget(m_subtitle);
}

void SectionHeader::setTitle(const QString &title) { m_title->setText(title); }
void SectionHeader::setSubtitle(const QString &subtitle) { m_subtitle->setText(subtitle); }
QString SectionHeader::title() const { return m_title->text(); }
QString SectionHeader::subtitle() const { return m_subtitle->text(); }

} // namespace tavro
