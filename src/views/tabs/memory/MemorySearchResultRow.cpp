/*
 * Lays out one search hit as an icon, three stacked labels and a continue button. Both the
 * constructor and later updates fill it through setResult, so a reused row shows nothing of the
 * hit it held before.
 */
#include "views/tabs/memory/MemorySearchResultRow.h"

#include "core/DateFormats.h"
#include "views/components/ElidingLabel.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

MemorySearchResultRow::MemorySearchResultRow(const SessionSearchResult &result, QWidget *parent)
    : InnerTile(parent), m_icon(new SymbolView), m_speaker(new ElidingLabel), m_snippet(new ElidingLabel),
      m_date(new ElidingLabel),
      m_continue(new StyledButton({}, u"arrowshape.turn.up.forward.fill"_s, ButtonStyle::borderless))
{
    m_icon->setColor(ColorRole::accent);
    m_icon->setFixedWidth(20);
    m_speaker->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_snippet->setTextStyle(TextStyle::caption2);
    m_snippet->setTextColor(ColorRole::secondary);
    m_snippet->setMaximumLines(3);
    m_date->setTextStyle(TextStyle::caption2);
    m_date->setTextColor(ColorRole::secondary);
    m_continue->setHelp(u"Continue from this result"_s);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(m_speaker);
    texts->addWidget(m_snippet);
    texts->addWidget(m_date);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    // The stretch gives the labels the width that the icon and button leave over; those two stay
    // at the top when the snippet wraps.
    row->addLayout(texts, 1);
    row->addWidget(m_continue, 0, Qt::AlignTop);
    body()->addLayout(row);

    // Reads m_result at the click instead of capturing the constructor's argument, so after
    // setResult the button continues from the newer hit.
    connect(m_continue, &StyledButton::clicked, this, [this] { Q_EMIT continueRequested(m_result); });
    setResult(result);
}

void MemorySearchResultRow::setResult(const SessionSearchResult &result)
{
    m_result = result;
    m_icon->setSymbol(speakerSymbol(result.entry.role));
    m_speaker->setText(speaker(result.entry.role));
    m_snippet->setText(result.snippet);
    m_date->setText(format::abbreviatedDateTime(result.entry.createdAt));
}

QString MemorySearchResultRow::speaker(ChatMessage::Role role)
{
    return role == ChatMessage::Role::user ? u"You"_s : u"Tavro"_s;
}

// Has to divide the roles just as speaker does, or a row could pair the person symbol with the
// name "Tavro".
QString MemorySearchResultRow::speakerSymbol(ChatMessage::Role role)
{
    return role == ChatMessage::Role::user ? u"person.fill"_s : u"globe.americas.fill"_s;
}

} // namespace tavro
