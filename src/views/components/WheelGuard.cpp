/*
 * Decides where wheel movement goes: guardWheel keeps a control without focus from reacting to it,
 * and scrollSideways turns it into horizontal scrolling.
 */
#include "views/components/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace tavro {

namespace {

class WheelFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto *control = static_cast<QWidget *>(watched);
        if (control->hasFocus())
            return false;
        // Not taken: the event goes on to the parents, up to the page that scrolls.
        event->ignore();
        return true;
    }
};

} // namespace

void guardWheel(QWidget *control)
{
    // StrongFocus leaves out focus by wheel. With it, the first turn would focus the control and
    // the filter would then let the event through.
    control->setFocusPolicy(Qt::StrongFocus);
    // The control owns its filter, so both go together.
    control->installEventFilter(new WheelFilter(control));
}

void scrollSideways(QAbstractScrollArea &strip, QWheelEvent *event)
{
    // Pixel deltas are used when the device gives them. Otherwise a usual wheel notch of 120
    // becomes 30 pixels.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // A purely vertical turn moves the strip as well, and a horizontal part takes precedence.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar *bar = strip.horizontalScrollBar();
    bar->setValue(bar->value() - step);
    event->accept();
}

} // namespace tavro
