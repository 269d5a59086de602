/*
 * Records how focus reached the button and turns that into a ring for subclasses to paint. Focus
 * events note whether Tab or Backtab brought it, a mouse press clears the note, and the painting
 * helpers read it through showsFocusRing. Apart from a plain Return or Enter, input goes on to
 * QAbstractButton.
 */
#include "views/components/KeyboardButton.h"

#include "views/components/ViewColor.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace tavro {

namespace {

// Focus that comes back with the window or after a popup keeps the look it had.
bool returnsFocus(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

KeyboardButton::KeyboardButton(QWidget *parent) : QAbstractButton(parent)
{
    // Qt does not move focus here on a click under this policy; mousePressEvent decides that
    // itself.
    setFocusPolicy(Qt::TabFocus);
}

void KeyboardButton::paintFocusRing(QPainter &painter, const QPainterPath &shape, std::optional<QColor> color) const
{
    painter.save();
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color.value_or(ViewColor(ColorRole::accent).opacity(0.6).resolve(palette())), 2));
    painter.drawPath(shape);
    painter.restore();
}

QRectF KeyboardButton::fillRect() const
{
    const QRectF whole(rect());
    // On a 28-pixel button the ring of paintDiscFocusRing spans 28 down to 24 and the fill shrinks
    // to 22, which leaves a one-pixel gap between them.
    return showsFocusRing() ? whole.adjusted(3, 3, -3, -3) : whole;
}

void KeyboardButton::paintDiscFocusRing(QPainter &painter) const
{
    if (!showsFocusRing())
        return;
    QPainterPath ring;
    // The pen is 2 wide and centred on the path, so an inset of 1 keeps the whole stroke inside
    // the widget.
    ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    paintFocusRing(painter, ring);
}

void KeyboardButton::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries the keypad modifier, which must not count as a held key.
    // Auto-repeat is excluded below, so holding Return clicks once.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (isReturn && held == Qt::NoModifier && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KeyboardButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && hitButton(event->position().toPoint())) {
        // Focus is taken only from a widget of the same window that accepts no input method; with
        // nothing focused it stays that way.
        QWidget *focused = QApplication::focusWidget();
        if (focused == this) {
            // The mouse took over: the ring goes, the focus stays.
            if (std::exchange(m_keyboardFocus, false))
                update();
        } else if (focused && focused->window() == window() && !focused->testAttribute(Qt::WA_InputMethodEnabled)) {
            setFocus(Qt::MouseFocusReason);
        }
    }
    QAbstractButton::mousePressEvent(event);
}

void KeyboardButton::focusInEvent(QFocusEvent *event)
{
    if (!returnsFocus(event->reason()))
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void KeyboardButton::focusOutEvent(QFocusEvent *event)
{
    // The flag outlives a window switch, while hasFocus() hides the ring until the window is
    // active again.
    if (!returnsFocus(event->reason()))
        m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace tavro
