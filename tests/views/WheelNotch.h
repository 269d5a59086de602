#pragma once

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

namespace tavro::test {

// One notch of a real mouse wheel over the widget's middle (towards the user: -1), as the
// window system delivers it: to the widget under the pointer, then on to its parents while
// none takes it.
inline void wheelNotch(QWidget *over, int direction)
{
    const QPointF local = QRectF(over->rect()).center();
    QWheelEvent event(local, over->mapToGlobal(local), QPoint(), QPoint(0, 120 * direction), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(over, &event);
}

} // namespace tavro::test
