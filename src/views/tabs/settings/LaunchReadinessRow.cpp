/*
 * Fills one tile for a launch check. The constructor lays out empty labels and then calls setItem,
 * so the first fill and later updates take the same path. setItem keeps the item and asks look for
 * the symbol and colour that stand for its state.
 */
#include "views/tabs/settings/LaunchReadinessRow.h"

#include "core/EnumText.h"
#include "views/components/ElidingLabel.h"
#include "views/components/SettingsControls.h"
#include "views/components/SymbolView.h"
#include "views/components/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace tavro {

using namespace Qt::Literals::StringLiterals;

LaunchReadinessRow::LaunchReadinessRow(const LaunchReadinessItem &item, QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::windowBackground).opacity(0.62), 8, parent)
    , m_symbol(new SymbolView)
    , m_title(styledText({}, TextStyle::caption, ColorRole::primary, 1, QFont::DemiBold))
    , m_category(styledText({}, TextStyle::caption2, ColorRole::secondary, 1, QFont::Medium))
    , m_detail(styledText({}, TextStyle::caption2, ColorRole::secondary, kDetailLines))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const qreal symbolSize = textStyleMetrics(TextStyle::body).size;
    m_symbol->setPointSize(symbolSize);
    // The width is the same for each row, so titles in stacked tiles line up whichever symbol is
    // shown.
    m_symbol->setFrame(QSize(kSymbolWidth, int(std::lround(symbolPixelSize(systemFont(symbolSize))))));
    // Maximum stops the category from growing past its size hint, so the title, with stretch 1,
    // takes the spare width.
    m_category->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);

    auto *heading = new QHBoxLayout;
    heading->addWidget(m_title, 1, Qt::AlignVCenter);
    heading->addWidget(m_category, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addLayout(heading);
    texts->addWidget(m_detail);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(9);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addLayout(texts, 1);

    setItem(item);
}

void LaunchReadinessRow::setItem(const LaunchReadinessItem &item)
{
    m_item = item;
    // The name follows the item, so a tile refilled with another check is found under the new id.
    setObjectName(u"launchReadinessRow-"_s + item.id);
    const SymbolLook state = look(item.state);
    m_symbol->setSymbol(state.symbol);
    m_symbol->setColor(state.color);
    m_title->setText(item.title);
    m_category->setText(toText(item.category));
    m_detail->setText(item.detail);
}

SymbolLook LaunchReadinessRow::look(ReadinessItem::State state)
{
    using State = ReadinessItem::State;
    switch (state) {
    case State::ready:
        return {u"checkmark.circle.fill"_s, NamedColor::green};
    case State::warning:
        return {u"exclamationmark.circle.fill"_s, NamedColor::orange};
    case State::actionNeeded:
        break;
    }
    // actionNeeded leaves the switch to land here, and so would a value outside the enum, so a
    // symbol is returned in any case.
    return {u"xmark.circle.fill"_s, NamedColor::red};
}

} // namespace tavro
