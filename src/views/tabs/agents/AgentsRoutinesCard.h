#pragma once

#include "models/AgentRoutine.h"
#include "views/components/KeyedRows.h"

#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;
class RoundedPanel;
class StyledButton;

// One routine: its number, title, prompt, schedule and state, pins, and the run and
// switch buttons.
class AgentsRoutineRow : public QWidget {
    Q_OBJECT
public:
    AgentsRoutineRow(AppModel &model, const AgentRoutine &routine, QWidget *parent = nullptr);

    void setRoutine(const AgentRoutine &routine);
    const AgentRoutine &routine() const { return m_routine; }
    // The routine's place in the list, from 1; the number "run routine N" selects.
    void setPosition(int position);

    ElidingLabel *badge() const { return m_badge; }
    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *promptLabel() const { return m_prompt; }
    ElidingLabel *scheduleLabel() const { return m_schedule; }
    ElidingLabel *pinsLabel() const { return m_pins; }
    StyledButton *runButton() const { return m_run; }
    StyledButton *switchButton() const { return m_switch; }

private:
    AppModel &m_model;
    AgentRoutine m_routine;
    RoundedPanel *m_badgePanel;
    ElidingLabel *m_badge;
    ElidingLabel *m_title;
    ElidingLabel *m_prompt;
    ElidingLabel *m_schedule;
    ElidingLabel *m_pins;
    StyledButton *m_run;
    StyledButton *m_switch;
};

// The Routines card's content: the routine status line with "Show", then one row per
// routine in list order.
class AgentsRoutinesCard : public QWidget {
    Q_OBJECT
public:
    explicit AgentsRoutinesCard(AppModel &model, QWidget *parent = nullptr);

    ElidingLabel *statusLabel() const { return m_status; }
    StyledButton *showButton() const { return m_show; }
    AgentsRoutineRow *row(const QUuid &id) const { return m_rows.row(id); }
    QList<QUuid> rowKeys() const { return m_rows.keys(); }

private:
    void numberRows();

    AppModel &m_model;
    QVBoxLayout *m_stack;
    ElidingLabel *m_status;
    StyledButton *m_show;
    KeyedRows<AgentRoutine, QUuid, AgentsRoutineRow> m_rows;
};

} // namespace tavro
