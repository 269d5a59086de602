#pragma once

#include "views/mainwindow/PanelTab.h"
#include "views/inspector/TavroInspector.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tavro {

class AppModel;
class ChatActions;
class ChatView;
class TavroSidebar;
class Workspace;

// The main window's content, left to right: the sidebar, a divider, the selected tab's
// screen, a divider and the inspector column. The chat's screen, once made, stays (hidden
// while another tab shows), so its transcript is there again at once; a management tab's
// screen is made when its tab is selected and goes when another is.
class ChatPanelView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int inspectorWidth = TavroInspector::columnWidth;
    static constexpr QSize minimumContentSize{1040, 680};

    // `actions` defaults to the model's own operations.
    ChatPanelView(AppModel &model, Workspace &workspace, PanelTab selectedTab, ChatActions *actions = nullptr,
                  QWidget *parent = nullptr);
    ~ChatPanelView() override;

    PanelTab selectedTab() const { return m_selected; }
    // Selecting the tab already selected changes nothing.
    void setSelectedTab(PanelTab tab);

    TavroSidebar *sidebar() const { return m_sidebar; }
    QWidget *screen() const { return m_screen; }
    TavroInspector *inspector() const { return m_inspector; }

Q_SIGNALS:
    void selectedTabChanged(tavro::PanelTab tab);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Tab goes through the columns in the order they are laid out, whenever a part was made.
    bool focusNextPrevChild(bool next) override;

private:
    void showScreen();

    AppModel &m_model;
    Workspace &m_workspace;
    std::unique_ptr<ChatActions> m_ownActions;
    ChatActions &m_actions;
    PanelTab m_selected;
    TavroSidebar *m_sidebar;
    QWidget *m_content;
    QPointer<QWidget> m_screen;
    QPointer<ChatView> m_chat;
    TavroInspector *m_inspector;
};

} // namespace tavro
