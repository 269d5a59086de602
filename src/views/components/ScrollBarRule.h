#pragma once

class QScrollArea;

namespace tavro {

// Shows the vertical scroll bar of `area` exactly while its widget is taller than the whole
// area, decided on every change of either at once. The toolkit's "as needed" decides a
// turn of the event loop later, so a window's first frame would be laid out without the
// bar and the next one again with it.
void showVerticalScrollBarWhenTaller(QScrollArea *area);

} // namespace tavro
