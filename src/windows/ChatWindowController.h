#pragma once

#include "platform/Screens.h"
#include "views/mainwindow/PanelTab.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tavro {

class AppModel;
class ChatActions;
class RunningApplications;
class ChatPanelView;
class ShellWindows;
class Workspace;

// Holds the main window: an ordinary titled, closable, resizable window (above others only
// while the user is in it), showing one ChatPanelView on the chat tab. Closing it only
// hides it; the next show brings back the same window on the tab it was left on.
class ChatWindowController final : public QObject {
    Q_OBJECT
public:
    // The content rectangle the window first asks for, in screen points (origin at the
    // bottom left); the panel's own minimum may make it larger.
    static constexpr QRect initialContentRect{240, 240, 620, 720};
    static constexpr QSize minimumContentSize{560, 620};

    // `actions` defaults to the model's own operations. With `shell` the window shows on
    // every desktop.
    ChatWindowController(AppModel &model, Workspace &workspace, ChatActions *actions = nullptr,
                         ShellWindows *shell = nullptr, QObject *parent = nullptr);
    ~ChatWindowController() override;

    // Where "Open full chat" puts the window (origin at its bottom left, in screen points):
    // up and left of the pointer, never nearer the bottom-left corner than (40, 80), and
    // kept inside the visible frame of the screen under the pointer, its top-left first.
    static QPointF fullChatOrigin(QPointF pointer, QSizeF windowSize, const QList<Screens::Screen> &screens);

    // Places the window at `origin`, shows it in front and gives it the keyboard.
    void showAt(QPointF origin);

    // Where the keyboard goes back to when the user closes the window.
    void setFocusReturn(RunningApplications *applications) { m_focusReturn = applications; }
    RunningApplications *focusReturn() const { return m_focusReturn; }
    AppModel &model() const { return m_model; }

    // While the window shows: where its composer and its confirmation bar are, in screen
    // points (the chat bar stays clear of them).
    QList<QRectF> keepClearAreas() const;

    QWidget *panel() const { return m_panel; }
    ChatPanelView *view() const { return m_view; }

Q_SIGNALS:
    // The user closed the window (it is hidden, not destroyed).
    void closedByUser();

private:
    AppModel &m_model;
    QPointer<QWidget> m_panel;
    ChatPanelView *m_view = nullptr;
    RunningApplications *m_focusReturn = nullptr;

};

} // namespace tavro
