#pragma once

#include "models/AgentToolDescriptor.h"
#include "views/components/KeyedGrid.h"
#include "views/components/InnerTile.h"
#include "views/components/SettingsCard.h"

namespace tavro {

class AppModel;
class ElidingLabel;
class HistoryPill;
class RiskPill;
class StatusDot;
class StyledButton;

// One tool of the registry: availability dot, title and risk, summary, toolset and
// permission pills, and its status with the confirmation rule.
class AgentToolTile : public InnerTile {
    Q_OBJECT
public:
    explicit AgentToolTile(const AgentToolDescriptor &tool, QWidget *parent = nullptr);

    void setTool(const AgentToolDescriptor &tool);

    StatusDot *dot() const { return m_dot; }
    ElidingLabel *titleLabel() const { return m_title; }
    RiskPill *riskPill() const { return m_risk; }
    ElidingLabel *summaryLabel() const { return m_summary; }
    HistoryPill *toolsetPill() const { return m_toolset; }
    HistoryPill *permissionPill() const { return m_permission; }
    ElidingLabel *statusLabel() const { return m_status; }

private:
    StatusDot *m_dot;
    ElidingLabel *m_title;
    RiskPill *m_risk;
    ElidingLabel *m_summary;
    HistoryPill *m_toolset;
    HistoryPill *m_permission;
    ElidingLabel *m_status;
};

// Every tool the agent can use, one tile each in a grid of columns at least 220 wide,
// with "Refresh" to rebuild the list.
class AgentToolRegistryCard : public SettingsCard {
    Q_OBJECT
public:
    static constexpr int kMinimumColumnWidth = 220;

    explicit AgentToolRegistryCard(AppModel &model, QWidget *parent = nullptr);

    StyledButton *refreshButton() const { return m_refresh; }
    int tileCount() const { return m_tiles.count(); }
    AgentToolTile *tile(int index) const { return m_tiles.tile(index); }
    QWidget *grid() const { return m_grid; }

private:
    AppModel &m_model;
    StyledButton *m_refresh;
    QWidget *m_grid;
    KeyedGrid<AgentToolDescriptor, QString, AgentToolTile> m_tiles;
};

} // namespace tavro
