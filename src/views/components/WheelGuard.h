#pragma once

class QWidget;

namespace tavro {

// A picker, spin box or slider on a page that scrolls: the wheel over it scrolls the page
// unless the control has the keyboard focus, and it takes the focus only from a click or
// Tab, never from the wheel. Otherwise a person scrolling the page changes whatever
// control passes under the pointer, and the keys typed next go to it.
void guardWheel(QWidget *control);

} // namespace tavro
