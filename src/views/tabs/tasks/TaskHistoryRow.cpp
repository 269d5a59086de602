/*
 * Shows one task of the history: a state symbol, title, summary, relative time and a line of
 * pills. setEntry() fills the whole row and stores the entry's update time, so that setNow() can
 * later recount the time text without the entry. The static functions turn a state or risk into
 * its symbol and colour.
 */
#include "views/tabs/tasks/TaskHistoryRow.h"

#include "views/components/ElidingLabel.h"
#include "views/components/Formatters.h"
#include "views/components/HistoryPill.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

TaskHistoryRow::TaskHistoryRow(const TaskHistoryEntry &entry, const QDateTime &now, QWidget *parent)
    : InnerTile(parent), m_symbol(new SymbolView), m_title(new ElidingLabel), m_summary(new ElidingLabel),
      m_time(new ElidingLabel), m_statePill(new HistoryPill({}, NamedColor::blue)),
      m_riskPill(new HistoryPill({}, NamedColor::green)),
      m_categoryPill(new HistoryPill({}, ColorRole::secondary)),
      m_confirmedPill(new HistoryPill(u"Confirmed"_s, NamedColor::orange))
{
    body()->setSpacing(8);

    m_symbol->setPointSize(13);
    m_symbol->setWeight(QFont::DemiBold);
    m_symbol->setFrame(QSize(20, 20));
    m_title->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_title->setMaximumLines(2);
    m_summary->setTextStyle(TextStyle::caption2);
    m_summary->setTextColor(ColorRole::secondary);
    m_summary->setMaximumLines(3);
    m_time->setTextStyle(TextStyle::caption2);
    m_time->setTextColor(ColorRole::secondary);
    m_time->setMaximumLines(1);
    // The time keeps its own width, so a long title wraps or is cut instead of squeezing it.
    m_time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_summary);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    top->addWidget(m_symbol, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    top->addWidget(m_time, 0, Qt::AlignTop);
    body()->addLayout(top);

    auto *pills = new QHBoxLayout;
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(6);
    // The pill that can be hidden comes last, so hiding it leaves the others where they are.
    for (HistoryPill *pill : {m_statePill, m_riskPill, m_categoryPill, m_confirmedPill})
        pills->addWidget(pill, 0, Qt::AlignVCenter);
    pills->addStretch(1);
    body()->addLayout(pills);

    // The row is filled after its layouts are attached. setEntry() may show the confirmed pill,
    // and showing a widget that has no parent would open it as a window of its own.
    setEntry(entry, now);
}

void TaskHistoryRow::setEntry(const TaskHistoryEntry &entry, const QDateTime &now)
{
    m_symbol->setSymbol(stateSymbol(entry.state));
    m_symbol->setColor(stateColor(entry.state));
    m_title->setText(entry.title);
    m_summary->setText(entry.summary);
    m_statePill->setText(toText(entry.state));
    m_statePill->setColor(stateColor(entry.state));
    m_riskPill->setText(entry.risk);
    m_riskPill->setColor(riskColor(entry.risk));
    m_categoryPill->setText(entry.category);
    // Stands for every task that asked first, whatever became of it.
    m_confirmedPill->setVisible(entry.requiresConfirmation);
    // Must be stored before setNow(), which measures from it; otherwise a refilled row would show
    // the previous entry's age.
    m_updatedAt = entry.updatedAt;
    setNow(now);
}

void TaskHistoryRow::setNow(const QDateTime &now)
{
    m_time->setText(format::relativeShort(m_updatedAt, now));
}

QString TaskHistoryRow::stateSymbol(TaskHistoryEntry::State state)
{
    using State = TaskHistoryEntry::State;
    switch (state) {
    case State::planned: return u"checklist"_s;
    case State::waitingForConfirmation: return u"hand.raised.fill"_s;
    case State::running: return u"arrow.triangle.2.circlepath"_s;
    case State::completed: return u"checkmark.circle.fill"_s;
    case State::failed: return u"xmark.circle.fill"_s;
    case State::paused: return u"pause.circle.fill"_s;
    case State::cancelled: return u"stop.circle.fill"_s;
    }
    // Reached only by a value outside the named states, which then looks like a planned task. With
    // no default case above, compilers can warn when a new state is left out.
    return u"checklist"_s;
}

// The result is a ViewColor and not a NamedColor because a cancelled task uses a colour role.
// Planned and running are both blue, so the symbol and the pill's text tell them apart.
ViewColor TaskHistoryRow::stateColor(TaskHistoryEntry::State state)
{
    using State = TaskHistoryEntry::State;
    switch (state) {
    case State::planned: return NamedColor::blue;
    case State::waitingForConfirmation: return NamedColor::orange;
    case State::running: return NamedColor::blue;
    case State::completed: return NamedColor::green;
    case State::failed: return NamedColor::red;
    case State::paused: return NamedColor::yellow;
    case State::cancelled: return ColorRole::secondary;
    }
    return NamedColor::blue;
}

NamedColor TaskHistoryRow::riskColor(const QString &risk)
{
    // The risk arrives as text and is matched exactly, including case. "High" is red and "Medium"
    // orange; other text, such as "Low" or an empty string, is green. Changing the wording where
    // entries are made would change the colours here.
    if (risk == u"High"_s)
        return NamedColor::red;
    if (risk == u"Medium"_s)
        return NamedColor::orange;
    return NamedColor::green;
}

QList<HistoryPill *> TaskHistoryRow::pills() const
{
    QList<HistoryPill *> shown{m_statePill, m_riskPill, m_categoryPill};
    // isHidden() tells whether the pill itself was hidden. isVisible() would also be false while
    // the row or its tab is not on screen, and the pill would then be missing from the list.
    if (!m_confirmedPill->isHidden())
        shown.append(m_confirmedPill);
    return shown;
}

} // namespace tavro
