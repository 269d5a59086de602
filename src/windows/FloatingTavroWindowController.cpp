/*
 * Moves an always-on-top icon panel after the pointer and turns presses on it into click or
 * double-click callbacks. m_currentOrigin is the record of where the icon is; the follow steps and
 * the press callbacks work from it, and movePanel() carries it to the widget. Each timer step
 * reads the pointer, asks the placement code for a step, keeps the result out of the kept-clear
 * frame and then picks the timer's next rate. Showing the panel and following the pointer are
 * started separately.
 */
#include "windows/FloatingTavroWindowController.h"

#include "AppModel.h"
#include "core/Clock.h"
#include "platform/Screens.h"
#include "platform/ShellWindows.h"
#include "views/shell/TavroIconView.h"
#include "windows/ShellPlacement.h"
#include "windows/ShellWindowGeometry.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace tavro {

namespace {

// The icon's panel: every press goes to the controller (Qt reports a series' second press
// as a double click, which counts as a press here too), and nothing is dragged.
class IconPanel final : public QWidget {
public:
    explicit IconPanel(std::function<void(QPointF)> onPress)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
        , m_onPress(std::move(onPress))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_onPress(event->globalPosition());
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }

private:
    std::function<void(QPointF)> m_onPress;
};

} // namespace

FloatingTavroWindowController::FloatingTavroWindowController(AppModel &model, const Screens &screens,
                                                             ShellWindows &shell, const Clock &clock,
                                                             ClickAction onClick, ClickAction onDoubleClick,
                                                             QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_screens(screens)
    , m_clock(clock)
    , m_shell(shell)
    , m_onClick(std::move(onClick))
    , m_onDoubleClick(std::move(onDoubleClick))
    , m_clicks(clock, std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()),
               QGuiApplication::styleHints()->mouseDoubleClickDistance())
    , m_panel(std::make_unique<IconPanel>([this](QPointF position) { press(position); }))
{
    m_panel->setObjectName(QStringLiteral("floatingIcon"));
    m_panel->setFixedSize(placement::icon::size.toSize());
    auto *layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_icon = new TavroIconView(clock, m_panel.get());
    // The view fills the whole panel, so it has to let the mouse through for presses to reach
    // IconPanel.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_icon);
    // The model signals later changes only, so the status it has now must be read once here.
    m_icon->setStatus(m_model.status(), m_model.isConversationMode());
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::status || field == AppModel::Field::isConversationMode)
            m_icon->setStatus(m_model.status(), m_model.isConversationMode());
    });

    m_timer.setInterval(followIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FloatingTavroWindowController::updatePosition);
    movePanel();
}

FloatingTavroWindowController::~FloatingTavroWindowController() = default;

void FloatingTavroWindowController::startFollowingCursor()
{
    // With no last motion the next step counts as one, so the icon follows at the fast rate for at
    // least restAfterMs, even if the timer had slowed down before.
    m_lastMotion = {};
    m_timer.start(followIntervalMs);
}

void FloatingTavroWindowController::updatePosition()
{
    const QPointF mouse = m_screens.mouseLocation();
    const QDateTime now = m_clock.now();
    // m_lastMouse is empty before the first step, which makes that step count as motion.
    bool moved = mouse != m_lastMouse;
    m_lastMouse = mouse;
    // Resting costs one distance; the screens are read only while the icon moves.
    const QPointF centre = m_currentOrigin + QPointF(placement::icon::size.width() / 2,
                                                     placement::icon::size.height() / 2);
    if (std::hypot(mouse.x() - centre.x(), mouse.y() - centre.y()) > placement::icon::restDistance) {
        if (const auto step = placement::icon::followStep(m_currentOrigin, mouse, m_screens.screens())) {
            // A step that the kept-clear frame pushes back to the present origin is not motion, so
            // an icon held beside that frame can still slow down.
            if (const QPointF next = clearedOrigin(*step); next != m_currentOrigin) {
                m_currentOrigin = next;
                movePanel();
                moved = true;
            }
        }
    }
    if (moved || !m_lastMotion.isValid())
        m_lastMotion = now;
    // With the last motion at 0 ms, a step at 496 ms keeps the 16 ms interval and one at 512 ms
    // changes it to 200 ms. A clock set back gives a negative difference and so the fast rate.
    const int interval = m_lastMotion.msecsTo(now) >= restAfterMs ? restingIntervalMs : followIntervalMs;
    if (m_timer.interval() != interval)
        m_timer.setInterval(interval); // restarts a running timer, from this step on
}

QPointF FloatingTavroWindowController::clampedOrigin(QPointF proposed) const
{
    return placement::icon::clampedOrigin(proposed, m_screens.mouseLocation(), m_screens.screens());
}

// Takes the origin as it is, neither clamped to a screen nor moved out of the kept-clear frame; a
// caller that needs either does it first.
void FloatingTavroWindowController::setCurrentOrigin(QPointF origin)
{
    m_currentOrigin = origin;
    movePanel();
}

void FloatingTavroWindowController::show()
{
    m_panel->winId();
    if (QWindow *window = m_panel->windowHandle()) {
        m_shell.makeFloating(window);
        if (!m_shell.hasCompositor())
            m_shell.applyShape(window, QRegion(m_panel->rect(), QRegion::Ellipse));
    }
    m_panel->show();
    m_panel->raise();
}

void FloatingTavroWindowController::press(QPointF position)
{
    // The first press of a double click has already run m_onClick when the second runs
    // m_onDoubleClick, so the click action must bear being followed by the other. A third quick
    // press runs m_onDoubleClick again.
    const int count = m_clicks.press(position);
    const QRectF frame = iconFrame();
    if (ClickCounter::isDoubleClick(count)) {
        if (m_onDoubleClick)
            m_onDoubleClick(frame);
    } else if (m_onClick) {
        m_onClick(frame);
    }
}

void FloatingTavroWindowController::keepClearOf(std::optional<QRectF> frame)
{
    // An empty frame lifts the restriction; the icon then stays where it is until a follow step
    // moves it.
    m_keepClear = frame;
    if (const QPointF cleared = clearedOrigin(m_currentOrigin); cleared != m_currentOrigin)
        setCurrentOrigin(cleared);
}

QPointF FloatingTavroWindowController::clearedOrigin(QPointF origin) const
{
    if (!m_keepClear)
        return origin;
    const QRectF visible = placement::visibleFrameUnderPointer(m_screens.mouseLocation(), m_screens.screens());
    // QRectF's topLeft() is the corner with the smallest x and y; with y growing upwards that is
    // the bottom-left corner on the screen, which is what an origin means here.
    return placement::clearOf(placement::icon::frame(origin), {*m_keepClear}, visible, placement::icon::edgeMargin)
        .topLeft();
}

QRectF FloatingTavroWindowController::iconFrame() const { return placement::icon::frame(m_currentOrigin); }

void FloatingTavroWindowController::movePanel() { m_panel->move(shellgeometry::qtTopLeft(iconFrame())); }

} // namespace tavro
