#include "windows/ChatWindowController.h"

#include "core/ScreenPoints.h"
#include "platform/ShellWindows.h"
#include "windows/FocusReturn.h"
#include "windows/ShellPlacement.h"
#include "windows/ShellWindowGeometry.h"
#include "views/mainwindow/ChatPanelView.h"

#include <QCloseEvent>
#include <QLoggingCategory>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcMainWindow, "tavro.windows.main")

// A window whose close button hides it and says so.
class ChatPanelWindow final : public QWidget {
public:
    ChatPanelWindow(ChatWindowController *controller, ShellWindows *shell) : m_controller(controller), m_shell(shell) {}

protected:
    // The native window exists now and is not yet mapped, so the window manager reads the
    // desktop hint as it maps it.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_shell && !m_madeSticky && windowHandle()) {
            m_madeSticky = true;
            m_shell->makeSticky(windowHandle());
        }
    }

    // The first paint is where start-up ends for the user; the start-up benchmark waits for it.
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            qCInfo(lcMainWindow) << "The main window is painted.";
        }
    }

    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        hide();
        if (m_controller) {
            giveFocusBack(m_controller->model(), m_controller->focusReturn());
            Q_EMIT m_controller->closedByUser();
        }
    }

private:
    QPointer<ChatWindowController> m_controller;
    ShellWindows *m_shell;
    bool m_madeSticky = false;
    bool m_painted = false;
};

// The content rectangle in Qt's coordinates, kept on the main screen's available area.
QRect placedGeometry(QSize size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {QPoint(0, 0), size};
    const QRectF mainScreen = screen->geometry();
    const QRectF points{QPointF(ChatWindowController::initialContentRect.topLeft()), QSizeF(size)};
    QRect rect = screenpoints::toQt(points, mainScreen).toRect();
    const QRect available = screen->availableGeometry();
    rect.moveRight(std::min(rect.right(), available.right()));
    rect.moveBottom(std::min(rect.bottom(), available.bottom()));
    rect.moveLeft(std::max(rect.left(), available.left()));
    rect.moveTop(std::max(rect.top(), available.top()));
    return rect;
}

} // namespace

ChatWindowController::ChatWindowController(AppModel &model, Workspace &workspace, ChatActions *actions,
                                           ShellWindows *shell, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    auto *panel = new ChatPanelWindow(this, shell);
    m_panel = panel;
    panel->setObjectName(u"mainWindow"_s);
    panel->setWindowTitle(u"Tavro Agent"_s);
    // Titled, closable and resizable, not minimizable; an ordinary window, so the application
    // the user clicks comes in front of it.
    panel->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ChatPanelView(model, workspace, PanelTab::chat, actions, panel);
    layout->addWidget(m_view);

    panel->setMinimumSize(minimumContentSize.expandedTo(layout->minimumSize()));
    const QSize size = initialContentRect.size().expandedTo(panel->minimumSize());
    panel->setGeometry(placedGeometry(size));
}

QPointF ChatWindowController::fullChatOrigin(QPointF pointer, QSizeF windowSize,
                                             const QList<Screens::Screen> &screens)
{
    const QPointF wanted = placement::mainWindowOrigin(pointer);
    const QRectF visible = placement::visibleFrameUnderPointer(pointer, screens);
    using placement::maxX, placement::maxY, placement::minX, placement::minY;
    // Too large a window keeps its left edge and its title bar on the screen.
    const qreal x = std::max(std::min(wanted.x(), maxX(visible) - windowSize.width()), minX(visible));
    const qreal y = placement::clampLowThenHigh(wanted.y(), minY(visible), maxY(visible) - windowSize.height());
    return {x, y};
}

void ChatWindowController::showAt(QPointF origin)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRectF points(origin, QSizeF(m_panel->size()));
        m_panel->setGeometry(screenpoints::toQt(points, screen->geometry()).toRect());
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_model.userTurnedToAssistant();
}

QList<QRectF> ChatWindowController::keepClearAreas() const
{
    QList<QRectF> areas;
    if (!m_panel || !m_panel->isVisible() || m_panel->isMinimized())
        return areas;
    for (const QString &name : {u"composer"_s, u"confirmationBar"_s}) {
        const auto *part = m_panel->findChild<QWidget *>(name);
        if (!part || !part->isVisible())
            continue;
        const QRectF qt(QPointF(part->mapToGlobal(QPoint(0, 0))), QSizeF(part->size()));
        areas.append(screenpoints::fromQt(qt, shellgeometry::mainScreen()));
    }
    return areas;
}

ChatWindowController::~ChatWindowController()
{
    delete m_panel.data();
}

} // namespace tavro
