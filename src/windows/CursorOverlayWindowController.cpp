/*
 * Keeps a small click-through panel at the model's cursor position. Model changes and timer ticks
 * both end in sync(), which shows, moves or hides the panel; the timer runs only while the cursor
 * is visible. Until show() has prepared the native window, model changes are ignored.
 */
#include "windows/CursorOverlayWindowController.h"

#include "AppModel.h"
#include "platform/ShellWindows.h"
#include "views/shell/SecondCursorView.h"
#include "windows/ShellPlacement.h"
#include "windows/ShellWindowGeometry.h"

#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace tavro {

CursorOverlayWindowController::CursorOverlayWindowController(AppModel &model, ShellWindows &shell, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_shell(shell)
    , m_panel(std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                     Qt::WindowDoesNotAcceptFocus |
                                                     Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint))
{
    m_panel->setObjectName(QStringLiteral("cursorOverlay"));
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_panel->setFixedSize(placement::overlay::size.toSize());
    auto *layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *glyph = new SecondCursorView(m_panel.get());
    glyph->setAccessibleName(QString());
    layout->addWidget(glyph);
    m_panel->move(shellgeometry::qtTopLeft(placement::overlay::frame({300, 300})));

    m_timer.setInterval(refreshIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CursorOverlayWindowController::poll);
    // Position changes come through here too, so the panel moves at once and does not wait up to
    // 16 ms for the next tick.
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::aiCursorVisible || field == AppModel::Field::aiCursorPosition)
            followVisibility();
    });
}

CursorOverlayWindowController::~CursorOverlayWindowController() = default;

void CursorOverlayWindowController::show()
{
    m_shown = true;
    // Asking for the id creates the native window; before that windowHandle() is null, and the
    // block below would be skipped on the first show().
    m_panel->winId();
    if (QWindow *window = m_panel->windowHandle()) {
        m_shell.makeFloating(window);
        m_shell.setInputTransparent(window, true);
        // Without a compositor the translucent background is not blended with the desktop, so the
        // window itself is cut to the glyph's outline.
        if (!m_shell.hasCompositor())
            m_shell.applyShape(window, SecondCursorView::glyphShape());
    }
    followVisibility();
}

void CursorOverlayWindowController::followVisibility()
{
    if (!m_shown)
        return;
    // A change shows at once. Only the timer checks for a take-over: the change that shows
    // the cursor may come before the task's own baseline is in place.
    sync();
    if (m_model.aiCursorVisible()) {
        // Starting a running timer begins its interval again, so a stream of position changes
        // could keep putting off poll() and its take-over check.
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
    }
}

void CursorOverlayWindowController::poll()
{
    if (m_model.aiCursorVisible())
        m_model.pauseIfUserMovedMouse();
    sync();
}

void CursorOverlayWindowController::sync()
{
    // A take-over just hid the cursor: hide now rather than show it for one more tick.
    if (!m_model.aiCursorVisible()) {
        m_panel->hide();
        m_timer.stop();
        return;
    }
    m_panel->move(shellgeometry::qtTopLeft(placement::overlay::frame(m_model.aiCursorPosition())));
    if (!m_panel->isVisible())
        m_panel->show();
    // Repeated on each visible tick, because another stay-on-top window may have come above the
    // panel since the last one.
    m_panel->raise();
}

} // namespace tavro
