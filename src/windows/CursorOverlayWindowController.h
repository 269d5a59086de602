#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QWidget;

namespace tavro {

class AppModel;
class SecondCursorView;
class ShellWindows;

// The assistant's own pointer on the desktop: a 34-point click-through panel carrying the
// cursor glyph, moved to the model's assistant-cursor position. It refreshes sixty times a
// second, but only while the model shows the cursor, so an idle assistant costs nothing.
class CursorOverlayWindowController final : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 16;

    CursorOverlayWindowController(AppModel &model, ShellWindows &shell, QObject *parent = nullptr);
    ~CursorOverlayWindowController() override;

    // Puts the panel on the desktop and follows the model from now on.
    void show();

    // Shows the glyph at the model's position while the cursor shows; otherwise hides it.
    void sync();
    // One tick of the timer: while the cursor shows, let the model check for a user
    // take-over, then sync().
    void poll();

    QWidget *panel() const { return m_panel.get(); }
    bool isRefreshing() const { return m_timer.isActive(); }

private:
    void followVisibility();

    AppModel &m_model;
    ShellWindows &m_shell;
    std::unique_ptr<QWidget> m_panel;
    QTimer m_timer;
    bool m_shown = false;
};

} // namespace tavro
