#pragma once

#include <QList>
#include <Qt>

class QWidget;

namespace tavro {

// Tab in a window whose parts come and go: Qt's focus chain follows the order widgets were
// made in, so a row or a screen made later would be reached last. These follow the order
// the widgets are laid out in instead: a layout's items in turn, then the children that no
// layout places, each widget before what it holds.

// The widgets under `root` (itself included) that Tab stops at now: shown, enabled, taking
// the focus by Tab, in layout order.
QList<QWidget *> tabStops(QWidget *root);

// Moves the focus from the focused widget to the next (or previous) stop under `root`,
// round from the last to the first, and scrolls it into view. When the focused widget is
// being hidden, the focus ring shows on the next stop only if it showed where it was.
// False when there is no stop.
bool focusNextInLayoutOrder(QWidget *root, bool next);

// The reason to give the focus with when it moves on from `leaving` (going away) rather
// than by a Tab: the next control shows a ring exactly when `leaving` showed one.
Qt::FocusReason focusReasonAfter(const QWidget *leaving);

} // namespace tavro
