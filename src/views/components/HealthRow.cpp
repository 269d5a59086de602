/*
 * Lays out a status dot, a title and a detail side by side, all held to the top of the row. The
 * state is turned into a colour by StatusDot, both at construction and in setState(). The dot sits
 * in a column of its own whose top margin is worked out from the title's font.
 */
#include "views/components/HealthRow.h"

#include "views/components/ElidingLabel.h"
#include "views/components/StatusDot.h"

#include <QFontMetricsF>
#include <QHBoxLayout>

#include <cmath>

namespace tavro {

HealthRow::HealthRow(const QString &title, const QString &detail, ReadinessItem::State state, QWidget *parent)
    : QWidget(parent), m_dot(new StatusDot(StatusDot::color(state), this)), m_title(new ElidingLabel(title, this)),
      m_detail(new ElidingLabel(detail, this)), m_state(state)
{
    m_title->setTextStyle(TextStyle::caption, QFont::DemiBold);
    // A fixed width makes the details of stacked rows start at the same place.
    m_title->setFixedWidth(kTitleWidth);
    m_detail->setTextStyle(TextStyle::caption);
    m_detail->setTextColor(ColorRole::secondary);
    m_detail->setMaximumLines(2);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_dotHolder = new QVBoxLayout;
    m_dotHolder->setContentsMargins(0, 0, 0, 0);
    m_dotHolder->addWidget(m_dot);
    m_dotHolder->addStretch(1);
    row->addLayout(m_dotHolder);
    row->addWidget(m_title, 0, Qt::AlignTop);
    row->addWidget(m_detail, 0, Qt::AlignTop);
    row->addStretch(1);
    // Runs after setTextStyle(), because the margin is measured from the title's font.
    placeDotOnBaseline();
}

void HealthRow::setTitle(const QString &title) { m_title->setText(title); }
void HealthRow::setDetail(const QString &detail) { m_detail->setText(detail); }

void HealthRow::setMaximumDetailLines(int lines) { m_detail->setMaximumLines(lines); }

void HealthRow::setState(ReadinessItem::State state)
{
    m_state = state;
    m_dot->setColor(StatusDot::color(state));
}

// The row is aligned on the first text baseline: the dot, which has no baseline of its
// own, rests its lower edge on it.
void HealthRow::placeDotOnBaseline()
{
    const QFontMetricsF fm(m_title->font());
    // An ascent of 11.6 rounds to 12, so a dot 8 high would get a margin of 4. A dot taller than
    // the ascent gets 0.
    m_dotHolder->setContentsMargins(0, std::max(0, int(std::lround(fm.ascent())) - StatusDot::kDiameter), 0, 0);
}

} // namespace tavro
