#pragma once

class QAbstractScrollArea;
class QWheelEvent;
class QWidget;

namespace tavro {

// A picker, spin box or slider on a page that scrolls: the wheel over it scrolls the page
// unless the control has the keyboard focus, and it takes the focus only from a click or
// Tab, never from the wheel. Otherwise a person scrolling the page changes whatever
// control passes under the pointer, and the keys typed next go to it.
void guardWheel(QWidget *control);

// A strip that scrolls only sideways moves sideways under an ordinary wheel too, so that
// what lies beyond its ends can be reached without a touchpad.
void scrollSideways(QAbstractScrollArea &strip, QWheelEvent *event);

} // namespace tavro
