#pragma once

#include "windows/ChatBarLayout.h"

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QUuid>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavro {

class AppModel;
class AssistantPreviewView;
class Clock;
class RunningApplications;
class Screens;
class ShellWindows;
class Workspace;

// The floating chat bar's window: a borderless panel above other windows that hosts the
// chat bar view, sizes itself to what the view shows after every change of the model, and
// sits below the pointer or below the floating icon. It hides while the application is
// inactive and comes back as it was; Escape hides it until it is shown again.
class AssistantPreviewWindowController final : public QObject {
    Q_OBJECT
public:
    AssistantPreviewWindowController(AppModel &model, const Screens &screens, ShellWindows &shell,
                                     Workspace &workspace, Clock &clock, std::function<void()> openFullChat,
                                     QObject *parent = nullptr);
    ~AssistantPreviewWindowController() override;

    const chatbar::Anchor &anchor() const { return m_anchor; }
    // Below the pointer as it is now; later refreshes keep that place.
    void anchorAtCursor();
    // Below the icon frame of the click.
    void anchorBelowTavro(const QRectF &iconFrame);

    // Sizes and places the panel for the model's state and the anchor.
    void refreshLayout();
    // The panel in front with the keyboard: the last step of every show.
    void show();
    // Out of sight, as Escape puts it; nothing the assistant does is stopped. The keyboard
    // goes back to the application the user was in.
    void hide();
    void setFocusReturn(RunningApplications *applications) { m_focusReturn = applications; }
    // Parts of another window that the bar leaves in sight while they show (in screen
    // points), and that window, whose showing, moving and resizing lay the bar out again.
    void keepClearOf(QWidget *window, std::function<QList<QRectF>()> areas);
    // Told the bar's frame after each placement while it shows, and nothing once it hides.
    void setPlacedHandler(std::function<void(std::optional<QRectF>)> placed) { m_placed = std::move(placed); }

    QWidget *panel() const { return m_panel.get(); }
    AssistantPreviewView *view() const { return m_view; }
    AppModel &model() const { return m_model; }
    // The panel's frame in screen points, as the last refresh placed it.
    QRectF frame() const { return m_frame; }

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void applicationStateChanged(Qt::ApplicationState state);
    void tellPlaced();
    void updateShape();
    // One refresh after the current work, however many changes asked for it.
    void refreshSoon();
    // Whether the user is at the bar: it is up, or hidden only while another application is
    // active, and no other window of ours is in use.
    bool isUsersPlace() const;
    // Notes the requests queued from the bar, and when one of them leaves the queue to run.
    void followQueue();
    // The bar as it was, in front, without taking the keyboard.
    void bringBack();
    // The panel shown and raised, floating above other windows.
    void showPanel();

    AppModel &m_model;
    const Screens &m_screens;
    ShellWindows &m_shell;
    std::unique_ptr<QWidget> m_panel;
    AssistantPreviewView *m_view = nullptr;
    chatbar::Anchor m_anchor;
    QRectF m_frame;
    bool m_hiddenWhileInactive = false;
    bool m_refreshQueued = false;
    RunningApplications *m_focusReturn = nullptr;
    QPointer<QWidget> m_keepClearWindow;
    std::function<QList<QRectF>()> m_keepClear;
    std::function<void(std::optional<QRectF>)> m_placed;
    QRegion m_shape;
    QPointer<QWindow> m_shapedWindow;
    QSet<QUuid> m_queued;  // the queue as last seen
    QSet<QUuid> m_fromBar; // those of them queued at the bar
    bool m_barTurn = false; // a request queued at the bar runs now
};

} // namespace tavro
