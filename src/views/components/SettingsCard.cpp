#include "views/components/SettingsCard.h"

#include <QVBoxLayout>

namespace tavro {

SettingsCard::SettingsCard(QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::controlBackground).opacity(0.74), 10, parent), m_body(new QVBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_body->setContentsMargins(14, 14, 14, 14);
    m_body->setSpacing(12);
}

void SettingsCard::addWidget(QWidget *widget) { m_body->addWidget(widget); }

} // namespace tavro
