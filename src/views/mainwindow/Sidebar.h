#pragma once

#include "views/mainwindow/PanelTab.h"

#include <QHash>
#include <QWidget>

namespace tavro {

class AppModel;
class ChatActions;
class IconLabel;
class StatusPill;
class StyledButton;

// One tab's button in the sidebar: its title and symbol, white on the accent colour while
// selected, in the primary colour on nothing otherwise.
class SidebarButton final : public QWidget {
    Q_OBJECT
public:
    SidebarButton(PanelTab tab, bool isSelected, QWidget *parent = nullptr);

    PanelTab tab() const { return m_tab; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    StyledButton *button() const { return m_button; }

Q_SIGNALS:
    void clicked();

private:
    PanelTab m_tab;
    bool m_selected = false;
    StyledButton *m_button;
};

// The main window's left column: the brand, the assistant's status, one button per tab,
// and at the bottom the voice state with Pause and Emergency stop, which always work.
class TavroSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 180;

    TavroSidebar(AppModel &model, ChatActions &actions, PanelTab selectedTab, QWidget *parent = nullptr);

    void setSelectedTab(PanelTab tab);
    PanelTab selectedTab() const { return m_selected; }

    SidebarButton *tabButton(PanelTab tab) const { return m_buttons.value(tab); }
    IconLabel *voiceLine() const { return m_voiceLine; }
    StatusPill *statusPill() const { return m_status; }
    StyledButton *pauseButton() const { return m_pause; }
    StyledButton *emergencyStopButton() const { return m_stop; }

Q_SIGNALS:
    // A tab button was pressed; the window decides what the selection becomes.
    void tabChosen(tavro::PanelTab tab);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PanelTab m_selected;
    QHash<PanelTab, SidebarButton *> m_buttons;
    StatusPill *m_status;
    IconLabel *m_voiceLine;
    StyledButton *m_pause;
    StyledButton *m_stop;
};

} // namespace tavro
