#include "windows/AssistantPreviewWindowController.h"

#include "AppModel.h"
#include "platform/Screens.h"
#include "platform/ShellWindows.h"
#include "views/chatbar/AssistantPreviewView.h"
#include "windows/FocusReturn.h"
#include "windows/ShellWindowGeometry.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace tavro {

AssistantPreviewWindowController::AssistantPreviewWindowController(AppModel &model, const Screens &screens,
                                                                   ShellWindows &shell, Workspace &workspace,
                                                                   Clock &clock,
                                                                   std::function<void()> openFullChat,
                                                                   QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_screens(screens)
    , m_shell(shell)
    , m_panel(std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint))
    , m_anchor(chatbar::anchor::Cursor{screens.mouseLocation()})
    , m_frame(280, 280, chatbar::panelWidth, 74)
{
    m_panel->setObjectName(QStringLiteral("chatBar"));
    m_panel->setWindowTitle(QStringLiteral("Tavro Agent"));
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new AssistantPreviewView(model, workspace, clock, std::move(openFullChat), m_panel.get());
    layout->addWidget(m_view);
    m_panel->setGeometry(QRect(shellgeometry::qtTopLeft(m_frame), m_frame.size().toSize()));

    // Each change of what the bar shows is laid out once the change is complete, after the
    // current work.
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (AssistantPreviewView::readsField(field))
            refreshSoon();
    });
    // A part that leaves keeps its room until it is gone.
    connect(m_view, &AssistantPreviewView::transitionFinished, this, &AssistantPreviewWindowController::refreshLayout,
            Qt::QueuedConnection);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &AssistantPreviewWindowController::applicationStateChanged);
    // A request queued from the bar asks its confirmation there, when its turn comes.
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        switch (field) {
        case AppModel::Field::queuedPrompts:
            followQueue();
            break;
        case AppModel::Field::pendingConfirmation:
            if (m_barTurn && m_model.pendingConfirmation()) {
                m_barTurn = false;
                bringBack();
            }
            break;
        case AppModel::Field::status:
            switch (m_model.status()) {
            case AppStatus::idle:
            case AppStatus::completed:
            case AppStatus::failed:
            case AppStatus::paused:
            case AppStatus::stopped:
                // The turn ended without asking.
                m_barTurn = false;
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_panel.get());
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &AssistantPreviewWindowController::hide);
}

AssistantPreviewWindowController::~AssistantPreviewWindowController() = default;

void AssistantPreviewWindowController::anchorAtCursor()
{
    m_anchor = chatbar::anchor::Cursor{m_screens.mouseLocation()};
}

void AssistantPreviewWindowController::anchorBelowTavro(const QRectF &iconFrame)
{
    m_anchor = chatbar::anchor::Tavro{iconFrame};
}

void AssistantPreviewWindowController::refreshSoon()
{
    // A streamed reply changes what the bar shows at every piece, many to an event-loop pass.
    if (std::exchange(m_refreshQueued, true))
        return;
    QMetaObject::invokeMethod(this, &AssistantPreviewWindowController::refreshLayout, Qt::QueuedConnection);
}

void AssistantPreviewWindowController::refreshLayout()
{
    m_refreshQueued = false;
    // A part that just came or went changes what the window must hold: the layouts learn
    // it now rather than after this, or the window would keep the height it had.
    m_view->layout()->activate();
    m_panel->layout()->activate();
    const QList<Screens::Screen> screens = m_screens.screens();
    m_frame = chatbar::frame(m_anchor, m_view->panelSize(), screens);
    // Where the bar would cover what the user reaches for in the main window, it moves aside.
    if (m_keepClear) {
        const QPointF centre = m_frame.center();
        const QRectF visible =
            placement::visibleFrameOfFirst(screens, [&](const QRectF &f) { return f.contains(centre); });
        m_frame = placement::clearOf(m_frame, m_keepClear(), visible, chatbar::edgeMargin);
    }
    const QRect geometry(shellgeometry::qtTopLeft(m_frame), m_frame.size().toSize());
    if (m_panel->geometry() != geometry)
        m_panel->setGeometry(geometry);
    updateShape();
    tellPlaced();
}

void AssistantPreviewWindowController::keepClearOf(QWidget *window, std::function<QList<QRectF>()> areas)
{
    if (m_keepClearWindow)
        m_keepClearWindow->removeEventFilter(this);
    m_keepClearWindow = window;
    m_keepClear = std::move(areas);
    if (window)
        window->installEventFilter(this);
}

bool AssistantPreviewWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_keepClearWindow) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            refreshSoon();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AssistantPreviewWindowController::tellPlaced()
{
    if (m_placed)
        m_placed(m_panel->isVisible() ? std::optional<QRectF>(m_frame) : std::nullopt);
}

void AssistantPreviewWindowController::show()
{
    showPanel();
    m_panel->activateWindow();
    updateShape();
    tellPlaced();
    m_view->focusInput();
    m_model.userTurnedToAssistant();
}

void AssistantPreviewWindowController::showPanel()
{
    m_hiddenWhileInactive = false;
    if (!m_panel->windowHandle() || !m_panel->isVisible()) {
        m_panel->winId();
        if (QWindow *window = m_panel->windowHandle())
            m_shell.makeFloating(window);
    }
    m_panel->show();
    m_panel->raise();
}

void AssistantPreviewWindowController::hide()
{
    m_hiddenWhileInactive = false;
    const bool wasActive = m_panel->isActiveWindow();
    m_panel->hide();
    tellPlaced();
    if (wasActive)
        giveFocusBack(m_model, m_focusReturn);
}

void AssistantPreviewWindowController::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        if (m_hiddenWhileInactive) {
            m_hiddenWhileInactive = false;
            m_panel->show();
            tellPlaced();
        }
    } else if (m_panel->isVisible()) {
        m_hiddenWhileInactive = true;
        m_panel->hide();
        tellPlaced();
    }
}

bool AssistantPreviewWindowController::isUsersPlace() const
{
    // Up, or hidden only while another application is active; and no other window of ours
    // is the one in use.
    QWidget *active = QApplication::activeWindow();
    return (m_panel->isVisible() || m_hiddenWhileInactive) && (!active || active == m_panel.get());
}

void AssistantPreviewWindowController::followQueue()
{
    QSet<QUuid> queued;
    for (const PromptQueueEntry &entry : m_model.queuedPrompts())
        queued.insert(entry.id);
    for (const QUuid &id : queued) {
        if (!m_queued.contains(id) && isUsersPlace())
            m_fromBar.insert(id);
    }
    // An entry leaves the queue to run when the task before it has ended.
    const AppStatus status = m_model.status();
    const bool draining = status == AppStatus::idle || status == AppStatus::completed || status == AppStatus::failed;
    for (const QUuid &id : std::as_const(m_queued)) {
        if (!queued.contains(id) && m_fromBar.remove(id) && draining)
            m_barTurn = true;
    }
    m_queued = std::move(queued);
}

void AssistantPreviewWindowController::bringBack()
{
    refreshLayout();
    // In sight for the click, without taking the keyboard from where the user types.
    const bool quiet = m_panel->testAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating, true);
    showPanel();
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    updateShape();
    tellPlaced();
}

void AssistantPreviewWindowController::updateShape()
{
    QWindow *window = m_panel->windowHandle();
    if (!window || m_shell.hasCompositor())
        return;
    m_view->layout()->activate();
    const QRegion shape = m_view->paintedRegion().translated(m_view->pos());
    // Typing refreshes the bar at every key; the server is asked only when the shape moves.
    if (shape == m_shape && window == m_shapedWindow)
        return;
    m_shape = shape;
    m_shapedWindow = window;
    m_shell.applyShape(window, shape);
}

} // namespace tavro
