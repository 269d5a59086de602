#pragma once

#include "models/ComputerUseCapability.h"
#include "views/components/KeyedRows.h"
#include "views/components/ViewColor.h"

#include <QWidget>

class QVBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;
class HealthRow;
class StyledButton;
class SymbolView;

// One capability of the computer-use report: its symbol in the state's colour, title and
// detail.
class AgentsCapabilityRow : public QWidget {
    Q_OBJECT
public:
    explicit AgentsCapabilityRow(const ComputerUseCapability &capability, QWidget *parent = nullptr);

    void setCapability(const ComputerUseCapability &capability);

    // ready green, needs permission orange, confirmation required blue, planned secondary.
    static ViewColor stateColor(ComputerUseCapability::State state);

    SymbolView *symbolView() const { return m_symbol; }
    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *detailLabel() const { return m_detail; }

private:
    SymbolView *m_symbol;
    ElidingLabel *m_title;
    ElidingLabel *m_detail;
};

// The Advanced Computer Use card's content: "Refresh" and "Apps", then, when there is a
// report, the active app, the permission, the capabilities and the first visible windows.
class AgentsComputerUseCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWindows = 5;

    explicit AgentsComputerUseCard(AppModel &model, QWidget *parent = nullptr);

    StyledButton *refreshButton() const { return m_refresh; }
    StyledButton *appsButton() const { return m_apps; }
    QWidget *reportSection() const { return m_report; }
    HealthRow *activeAppRow() const { return m_activeApp; }
    HealthRow *permissionRow() const { return m_permission; }
    AgentsCapabilityRow *capabilityRow(const QString &id) const { return m_capabilities.row(id); }
    QList<QString> capabilityKeys() const { return m_capabilities.keys(); }
    QWidget *windowsSection() const { return m_windows; }
    // The window titles shown now, in order.
    QStringList shownWindows() const;

private:
    void showReport();

    AppModel &m_model;
    StyledButton *m_refresh;
    StyledButton *m_apps;
    QWidget *m_report;
    HealthRow *m_activeApp;
    HealthRow *m_permission;
    QVBoxLayout *m_capabilityStack;
    KeyedRows<ComputerUseCapability, QString, AgentsCapabilityRow> m_capabilities;
    QWidget *m_windows;
    QList<ElidingLabel *> m_windowLabels;
};

} // namespace tavro
