#include "views/tabs/logs/LogsEntryRow.h"

#include "views/components/Divider.h"
#include "views/components/ElidingLabel.h"
#include "views/components/Formatters.h"
#include "views/components/PlainTextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavro {

LogsEntryRow::LogsEntryRow(const LocalLogEntry &entry, QWidget *parent)
    : QWidget(parent), m_time(new ElidingLabel), m_message(plainTextLabel())
{
    // The interface fonts' figures are of equal width, so the times stand in one column.
    m_time->setTextStyle(TextStyle::caption2);
    m_time->setTextColor(ColorRole::secondary);
    m_time->setMaximumLines(1);
    m_time->setFixedWidth(kTimeWidth);

    m_message->setFont(textFont(TextStyle::caption));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_message->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(m_time, 0, Qt::AlignTop);
    line->addWidget(m_message, 1, Qt::AlignTop);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addLayout(line);
    stack->addWidget(new Divider(0.45));

    setEntry(entry);
}

void LogsEntryRow::setEntry(const LocalLogEntry &entry)
{
    m_time->setText(format::timeWithSeconds(entry.createdAt));
    if (m_message->text() != entry.message)
        m_message->setText(entry.message);
}

} // namespace tavro
