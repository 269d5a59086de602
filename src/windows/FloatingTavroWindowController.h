#pragma once

#include "windows/ClickCounter.h"

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavro {

class AppModel;
class Clock;
class Screens;
class ShellWindows;
class TavroIconView;

// The floating planet: a 72-point borderless panel that trails the pointer at a distance
// and opens the chat bar on a click (Live Talk on a double click). Positions are screen
// points (bottom-left origin); only the panel's move converts to Qt's coordinates.
// Reading the pointer is a round trip to the X server, so once neither the pointer nor the
// icon has moved for a while the follow timer slows down; the first step that sees the
// pointer move again returns it to the follow rate.
class FloatingTavroWindowController final : public QObject {
    Q_OBJECT
public:
    using ClickAction = std::function<void(QRectF iconFrame)>;
    static constexpr int followIntervalMs = 16;
    // The pointer is checked this often once it and the icon have rested for `restAfterMs`:
    // a resting icon starts after the pointer within a fifth of a second.
    static constexpr int restingIntervalMs = 200;
    static constexpr int restAfterMs = 500;

    FloatingTavroWindowController(AppModel &model, const Screens &screens, ShellWindows &shell, const Clock &clock,
                                  ClickAction onClick, ClickAction onDoubleClick, QObject *parent = nullptr);
    ~FloatingTavroWindowController() override;

    // Starts, or restarts, the follow timer.
    void startFollowingCursor();
    // One follow step; it also sets the timer's rate for the next one.
    void updatePosition();
    // The follow timer's current interval: `followIntervalMs` or `restingIntervalMs`.
    int pollIntervalMs() const { return m_timer.interval(); }
    // The proposed origin kept inside the visible frame of the screen under the pointer.
    QPointF clampedOrigin(QPointF proposed) const;

    QPointF currentOrigin() const { return m_currentOrigin; }
    // Sets the origin and moves the panel there (the first placement).
    void setCurrentOrigin(QPointF origin);
    // Shows the panel above other windows without taking the focus.
    void show();
    // A frame the icon stays out of (the chat bar while it shows: the icon would peek out
    // behind it), in screen points; it steps aside at once.
    void keepClearOf(std::optional<QRectF> frame);

    // A press on the icon; `position` is global, in Qt's coordinates.
    void press(QPointF position);

    QWidget *panel() const { return m_panel.get(); }
    TavroIconView *iconView() const { return m_icon; }

private:
    QRectF iconFrame() const;
    QPointF clearedOrigin(QPointF origin) const;
    void movePanel();

    AppModel &m_model;
    const Screens &m_screens;
    const Clock &m_clock;
    ShellWindows &m_shell;
    ClickAction m_onClick;
    ClickAction m_onDoubleClick;
    ClickCounter m_clicks;
    std::unique_ptr<QWidget> m_panel;
    TavroIconView *m_icon = nullptr;
    QTimer m_timer;
    QPointF m_currentOrigin{300, 300};
    std::optional<QPointF> m_lastMouse;
    std::optional<QRectF> m_keepClear;
    QDateTime m_lastMotion;
};

} // namespace tavro
