/*
 * Lays the sidebar, the selected tab's screen and the inspector side by side and swaps the middle
 * one. Tab requests from the sidebar, the inspector and the chat all arrive at setSelectedTab,
 * which marks the sidebar button, moves the keyboard focus if needed, lets showScreen exchange the
 * screens and then announces the change. m_screen points to the screen on display and m_chat to
 * the chat once it exists; while the chat shows, they are the same widget.
 */
#include "views/mainwindow/ChatPanelView.h"

#include "AppModel.h"
#include "views/chat/ChatView.h"
#include "views/chat/ChatViewActions.h"
#include "views/mainwindow/Sidebar.h"
#include "views/mainwindow/TabScreens.h"
#include "views/components/AccessibleNames.h"
#include "views/components/FocusOrder.h"
#include "views/components/StyledButton.h"
#include "views/components/ViewColor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// The hairline between two columns.
class ColumnDivider final : public QWidget {
public:
    explicit ColumnDivider(QWidget *parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ViewColor(ColorRole::separator).opacity(0.55).resolve(palette()));
    }
};

// Null when the caller supplied its own actions, so the view then owns none and merely refers to
// the caller's object, which must outlive it.
std::unique_ptr<ChatActions> ownActions(AppModel &model, ChatActions *given)
{
    if (given)
        return nullptr;
    return std::make_unique<ModelChatActions>(model);
}

} // namespace

// m_ownActions is declared before m_actions, so it is filled by the time the reference binds to
// it, and both are ready when the sidebar takes m_actions. Reordering these members in the class
// would break that.
ChatPanelView::ChatPanelView(AppModel &model, Workspace &workspace, PanelTab selectedTab, ChatActions *actions,
                             QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_workspace(workspace)
    , m_ownActions(ownActions(model, actions))
    , m_actions(actions ? *actions : *m_ownActions)
    , m_selected(selectedTab)
    , m_sidebar(new TavroSidebar(model, m_actions, selectedTab, this))
    , m_content(new QWidget(this))
    , m_inspector(new TavroInspector(model, this))
{
    setObjectName(u"chatPanel"_s);
    setMinimumSize(minimumContentSize);
    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(m_sidebar);
    columns->addWidget(new ColumnDivider(this));
    m_content->setObjectName(u"tabContent"_s);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(m_content, 1);
    columns->addWidget(new ColumnDivider(this));
    columns->addWidget(m_inspector);

    connect(m_sidebar, &TavroSidebar::tabChosen, this, &ChatPanelView::setSelectedTab);
    connect(m_inspector, &TavroInspector::tabRequested, this, &ChatPanelView::setSelectedTab);
    // setSelectedTab would return at once here, since m_selected already holds the tab; the first
    // screen is made directly and no signal is sent.
    showScreen();
}

// QWidget's destructor deletes remaining children, but only after m_ownActions is gone, so the
// current screen and the chat are deleted here first.
ChatPanelView::~ChatPanelView()
{
    // The screens read the actions this view may own.
    if (m_screen != m_chat)
        delete m_screen.data();
    delete m_chat.data();
}

void ChatPanelView::setSelectedTab(PanelTab tab)
{
    if (tab == m_selected)
        return;
    m_selected = tab;
    m_sidebar->setSelectedTab(tab);
    // A control of the screen that goes cannot keep the keyboard: the tab's own button in
    // the sidebar takes it.
    QWidget *focused = QApplication::focusWidget();
    // Has to happen before showScreen hides the old screen, while its control still holds the
    // focus.
    if (focused && m_screen && m_screen->isAncestorOf(focused))
        m_sidebar->tabButton(tab)->button()->setFocus(focusReasonAfter(focused));
    showScreen();
    // Sent last, so a listener that asks for screen() gets the new one.
    Q_EMIT selectedTabChanged(tab);
}

void ChatPanelView::showScreen()
{
    // The screen of a management tab left behind goes, with whatever its fields held;
    // later, since the request may come from a control of that screen. The chat's stays.
    if (m_screen && m_screen != m_chat) {
        m_content->layout()->removeWidget(m_screen);
        m_screen->hide();
        m_screen->deleteLater();
    }
    QWidget *screen = nullptr;
    if (m_selected == PanelTab::chat) {
        // Built on the first visit and then reused, so the signal is connected once.
        if (!m_chat) {
            m_chat = new ChatView(m_model, m_actions, m_workspace, m_content);
            nameScrollArea(m_chat->transcript(), u"Transcript"_s);
            connect(m_chat, &ChatView::tabRequested, this, &ChatPanelView::setSelectedTab);
            m_content->layout()->addWidget(m_chat);
        }
        screen = m_chat;
    } else {
        if (m_chat)
            m_chat->hide();
        screen = makeTabScreen(m_selected, m_model, m_content);
        m_content->layout()->addWidget(screen);
    }
    m_screen = screen;
    // A chat hidden by an earlier switch stays hidden until it is shown explicitly.
    screen->show();
}

bool ChatPanelView::focusNextPrevChild(bool next) { return focusNextInLayoutOrder(this, next); }

void ChatPanelView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), roleColor(ColorRole::windowBackground, palette()));
}

} // namespace tavro
