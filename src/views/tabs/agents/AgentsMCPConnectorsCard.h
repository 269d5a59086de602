/*
 * Shows MCP connector profiles as row widgets together with a status text. The card's KeyedRows
 * pairs profiles with rows by a string id, so callers reach a row through the id and not through
 * its index. A row holds its own copy of the profile beside the labels and buttons that present
 * it. Card and rows keep only a reference to the AppModel, so the model has to outlive them.
 */
#pragma once

#include "models/MCPConnectorProfile.h"
#include "views/components/KeyedRows.h"
#include "views/components/ViewColor.h"

#include <QWidget>

class QVBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;
class StyledButton;
class SymbolView;

// One MCP server profile: risk symbol, name, transport and risk, notes, enabled tools,
// status word, and the check and switch buttons.
class AgentsMCPConnectorRow : public QWidget {
    Q_OBJECT
public:
    AgentsMCPConnectorRow(AppModel &model, const MCPConnectorProfile &profile, QWidget *parent = nullptr);

    void setProfile(const MCPConnectorProfile &profile);
    const MCPConnectorProfile &profile() const { return m_profile; }

    // Static, so the symbol for a risk can be had without building a row.
    static QString riskSymbol(MCPConnectorProfile::Risk risk);
    static NamedColor riskColor(MCPConnectorProfile::Risk risk);

    SymbolView *riskView() const { return m_risk; }
    ElidingLabel *nameLabel() const { return m_name; }
    ElidingLabel *detailLabel() const { return m_detail; }
    ElidingLabel *notesLabel() const { return m_notes; }
    ElidingLabel *toolsLabel() const { return m_tools; }
    ElidingLabel *statusLabel() const { return m_status; }
    StyledButton *checkButton() const { return m_check; }
    StyledButton *switchButton() const { return m_switch; }

private:
    AppModel &m_model;
    MCPConnectorProfile m_profile;
    SymbolView *m_risk;
    ElidingLabel *m_name;
    ElidingLabel *m_detail;
    ElidingLabel *m_notes;
    ElidingLabel *m_tools;
    ElidingLabel *m_status;
    StyledButton *m_check;
    StyledButton *m_switch;
};

// The MCP Connectors card's content: the status paragraph and one row per profile.
class AgentsMCPConnectorsCard : public QWidget {
    Q_OBJECT
public:
    explicit AgentsMCPConnectorsCard(AppModel &model, QWidget *parent = nullptr);

    ElidingLabel *statusLabel() const { return m_status; }
    AgentsMCPConnectorRow *row(const QString &id) const { return m_rows.row(id); }
    QList<QString> rowKeys() const { return m_rows.keys(); }

private:
    AppModel &m_model;
    // Declared before m_rows because members are initialised in this order, and the rows can only
    // be given a stack pointer that already has its value.
    QVBoxLayout *m_stack;
    ElidingLabel *m_status;
    KeyedRows<MCPConnectorProfile, QString, AgentsMCPConnectorRow> m_rows;
};

} // namespace tavro
