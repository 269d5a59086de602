#pragma once

#include <QRect>

#include <optional>

struct _XDisplay;

namespace tavro::test {

// Where the tray shows the program's item: the X server's place of its window, once the
// tray has taken it in (the toolkit's own geometry does not follow it there).
std::optional<QRect> dockedTrayPlace(_XDisplay *display);

} // namespace tavro::test
