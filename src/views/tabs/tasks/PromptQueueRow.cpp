/*
 * Shows one queued prompt and reports clicks on its two buttons. setEntry() keeps a copy of the
 * entry and fills the labels from it; the buttons signal with whatever copy is held at the time of
 * the click, so a refilled row needs no new connections.
 */
#include "views/tabs/tasks/PromptQueueRow.h"

#include "views/components/ElidingLabel.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

PromptQueueRow::PromptQueueRow(const PromptQueueEntry &entry, QWidget *parent)
    : InnerTile(parent), m_text(new ElidingLabel), m_time(new ElidingLabel),
      m_promote(new StyledButton({}, u"arrow.up"_s, ButtonStyle::borderless)),
      m_remove(new StyledButton({}, u"trash"_s, ButtonStyle::borderless))
{
    auto *symbol = new SymbolView(u"clock.arrow.circlepath"_s, 13, NamedColor::orange);
    symbol->setFixedWidth(18);
    m_text->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_text->setMaximumLines(2);
    m_time->setTextStyle(TextStyle::caption2);
    m_time->setTextColor(ColorRole::secondary);
    m_remove->setRole(ButtonRole::destructive);
    // The buttons show a symbol without a title, so these names are what a screen reader can
    // announce.
    m_promote->setAccessibleName(u"Move to the front"_s);
    m_remove->setAccessibleName(u"Remove from the queue"_s);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(m_text);
    texts->addWidget(m_time);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(symbol, 0, Qt::AlignTop);
    // The texts take the spare width. The symbol and buttons are aligned to the top, so they stay
    // level with the first line when the prompt wraps to two.
    row->addLayout(texts, 1);
    row->addWidget(m_promote, 0, Qt::AlignTop);
    row->addWidget(m_remove, 0, Qt::AlignTop);
    body()->addLayout(row);

    connect(m_promote, &StyledButton::clicked, this, [this] { Q_EMIT promoteRequested(m_entry); });
    connect(m_remove, &StyledButton::clicked, this, [this] { Q_EMIT removeRequested(m_entry); });
    setEntry(entry);
}

void PromptQueueRow::setEntry(const PromptQueueEntry &entry)
{
    m_entry = entry;
    m_text->setText(entry.text);
    m_time->setText(queuedTimeText(entry.queuedAt));
}

QString PromptQueueRow::queuedTimeText(const QDateTime &queuedAt)
{
    // The moment is converted to local time before the date is dropped. A prompt queued at 15:05
    // UTC reads as 17:05 where local time is two hours ahead, written in the default locale's
    // short form.
    return QLocale().toString(queuedAt.toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace tavro
