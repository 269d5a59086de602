#pragma once

#include "models/SubagentProfile.h"
#include "models/SubagentRun.h"
#include "views/components/KeyedGrid.h"
#include "views/components/InnerTile.h"
#include "views/components/KeyedRows.h"
#include "views/components/ViewColor.h"

#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;
class IconLabel;
class StyledButton;
class SymbolView;

// The request "Run Swarm" sends: the input field's text trimmed, or a fixed subject when
// nothing is left of it.
QString swarmReviewRequest(const QString &typedMessage);

// One specialist the swarm can draw on: its symbol, title and purpose.
class AgentsProfileTile : public InnerTile {
    Q_OBJECT
public:
    explicit AgentsProfileTile(const SubagentProfile &profile, QWidget *parent = nullptr);

    void setProfile(const SubagentProfile &profile);

    SymbolView *symbolView() const { return m_symbol; }
    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *purposeLabel() const { return m_purpose; }

private:
    SymbolView *m_symbol;
    ElidingLabel *m_title;
    ElidingLabel *m_purpose;
};

// One specialist's run in the latest swarm: its symbol in the state's colour, title and
// state, and the summary.
class AgentsRunRow : public QWidget {
    Q_OBJECT
public:
    explicit AgentsRunRow(const SubagentRun &run, QWidget *parent = nullptr);

    void setRun(const SubagentRun &run);

    // pending secondary, running blue, done green, failed red.
    static ViewColor stateColor(SubagentRun::State state);

    SymbolView *symbolView() const { return m_symbol; }
    ElidingLabel *headlineLabel() const { return m_headline; }
    ElidingLabel *summaryLabel() const { return m_summary; }

private:
    SymbolView *m_symbol;
    ElidingLabel *m_headline;
    ElidingLabel *m_summary;
};

// The Agent Swarm card's content: the number of specialists, their grid, "Run Swarm", and
// the runs of the latest swarm.
class AgentsSwarmCard : public QWidget {
    Q_OBJECT
public:
    explicit AgentsSwarmCard(AppModel &model, QWidget *parent = nullptr);

    IconLabel *countLabel() const { return m_count; }
    StyledButton *runButton() const { return m_run; }
    int profileTileCount() const { return m_profiles.count(); }
    AgentsProfileTile *profileTile(int index) const { return m_profiles.tile(index); }
    QWidget *runsSection() const { return m_runsSection; }
    AgentsRunRow *runRow(const QUuid &id) const { return m_runs.row(id); }
    QList<QUuid> runKeys() const { return m_runs.keys(); }

private:
    AppModel &m_model;
    IconLabel *m_count;
    QWidget *m_grid;
    KeyedGrid<SubagentProfile, SubagentRole, AgentsProfileTile> m_profiles;
    StyledButton *m_run;
    QWidget *m_runsSection;
    QVBoxLayout *m_runsStack;
    KeyedRows<SubagentRun, QUuid, AgentsRunRow> m_runs;
};

} // namespace tavro
