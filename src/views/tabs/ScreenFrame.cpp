/*
 * Stacks sections in one column inside a scroll area, which scrolls up and down but shows no
 * horizontal bar. A stretch stays the last item of the stack, and new widgets go in ahead of it.
 */
#include "views/tabs/ScreenFrame.h"

#include "views/components/SectionHeader.h"
#include "views/components/SettingsCard.h"

#include <QVBoxLayout>

namespace tavro {

ScreenFrame::ScreenFrame(QWidget *parent) : QScrollArea(parent), m_column(new QWidget), m_stack(new QVBoxLayout)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The window's own background shows through.
    viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
    m_stack->setContentsMargins(18, 18, 18, 18);
    m_stack->setSpacing(16);
    m_stack->addStretch(1);
    m_column->setLayout(m_stack);
    // The layout is already on the column, as QScrollArea expects; from here the scroll area owns
    // the column.
    setWidget(m_column);
}

void ScreenFrame::addWidget(QWidget *widget)
{
    // Before the stretch that keeps the content at the top.
    m_stack->insertWidget(m_stack->count() - 1, widget);
}

SettingsCard *ScreenFrame::addSection(const QString &title, const QString &subtitle)
{
    addWidget(new SectionHeader(title, subtitle));
    auto *card = new SettingsCard;
    addWidget(card);
    return card;
}

} // namespace tavro
