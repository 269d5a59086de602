#pragma once

#include "models/TaskHistoryEntry.h"
#include "views/components/InnerTile.h"
#include "views/components/ViewColor.h"

#include <QDateTime>
#include <QList>

class QHBoxLayout;

namespace tavro {

class ElidingLabel;
class HistoryPill;
class SymbolView;

// One entry of the task history: its state symbol, title and summary, the time of its last
// change, and the pills for state, risk, category and confirmation.
class TaskHistoryRow : public InnerTile {
    Q_OBJECT
public:
    explicit TaskHistoryRow(const TaskHistoryEntry &entry, const QDateTime &now, QWidget *parent = nullptr);

    void setEntry(const TaskHistoryEntry &entry, const QDateTime &now);
    // The time of the last change is said relative to `now`.
    void setNow(const QDateTime &now);

    static QString stateSymbol(TaskHistoryEntry::State state);
    static ViewColor stateColor(TaskHistoryEntry::State state);
    // Red for "High", orange for "Medium", green for any other text.
    static NamedColor riskColor(const QString &risk);

    SymbolView *stateSymbolView() const { return m_symbol; }
    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *summaryLabel() const { return m_summary; }
    ElidingLabel *timeLabel() const { return m_time; }
    // The pills shown, in order.
    QList<HistoryPill *> pills() const;

private:
    SymbolView *m_symbol;
    ElidingLabel *m_title;
    ElidingLabel *m_summary;
    ElidingLabel *m_time;
    HistoryPill *m_statePill;
    HistoryPill *m_riskPill;
    HistoryPill *m_categoryPill;
    HistoryPill *m_confirmedPill;
    QDateTime m_updatedAt;
};

} // namespace tavro
