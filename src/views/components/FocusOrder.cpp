/*
 * Works out where Tab goes by walking the widget tree on each call, so no stored order can go
 * stale as widgets come and go. collect() flattens the tree, isStop() tells which widgets can take
 * the focus, and the search starts from the focused widget's place in the list.
 */
#include "views/components/FocusOrder.h"

#include "views/components/KeyboardButton.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace tavro {

namespace {

void addLaidOut(QLayout *layout, QList<QWidget *> &widgets)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            widgets.append(widget);
        else if (QLayout *inner = item->layout())
            addLaidOut(inner, widgets);
    }
}

// Every widget under `widget` in layout order, hidden ones too, so that a widget on its way
// out still has its place.
void collect(QWidget *widget, QList<QWidget *> &ordered)
{
    ordered.append(widget);
    QList<QWidget *> children;
    if (QLayout *layout = widget->layout())
        addLaidOut(layout, children);
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !children.contains(child))
            children.append(child);
    }
    // A widget is visited only under its own parent, which keeps it from being listed twice, and
    // child windows are left out.
    for (QWidget *child : children)
        if (child->parentWidget() == widget && !child->isWindow())
            collect(child, ordered);
}

bool isStop(const QWidget *widget)
{
    // A widget with a focus proxy is passed over, since focus given to it would land on the proxy.
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           !widget->focusProxy();
}

// The place of `widget` in the order: its own, or that of the nearest widget holding it.
qsizetype placeOf(const QList<QWidget *> &ordered, QWidget *widget)
{
    for (; widget; widget = widget->parentWidget())
        if (const qsizetype at = ordered.indexOf(widget); at >= 0)
            return at;
    return -1;
}

void scrollIntoView(QWidget *widget)
{
    // The climb goes on past the first scroll area, so nested areas each scroll.
    for (QWidget *holder = widget->parentWidget(); holder && !holder->isWindow(); holder = holder->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(holder))
            area->ensureWidgetVisible(widget);
}

} // namespace

QList<QWidget *> tabStops(QWidget *root)
{
    QList<QWidget *> ordered;
    collect(root, ordered);
    QList<QWidget *> stops;
    for (QWidget *widget : ordered)
        if (isStop(widget))
            stops.append(widget);
    return stops;
}

bool focusNextInLayoutOrder(QWidget *root, bool next)
{
    QList<QWidget *> ordered;
    collect(root, ordered);
    QWidget *focused = QApplication::focusWidget();
    const qsizetype count = ordered.size();
    const qsizetype at = focused ? placeOf(ordered, focused) : -1;
    for (qsizetype step = 1; step <= count; ++step) {
        // With five widgets and the focus at 1, going back tries 0, then (-1 % 5 + 5) % 5 = 4.
        // With no place to start from, the search begins at the first widget, or at the last when
        // going back.
        const qsizetype i = at < 0 ? (next ? step - 1 : count - step) : ((at + (next ? step : -step)) % count + count) % count;
        QWidget *candidate = ordered[i];
        // Back at the focused widget, the round is complete: no other stop exists, and the focus
        // stays put.
        if (candidate == focused)
            return false;
        if (!isStop(candidate))
            continue;
        // Not a Tab of the user's when the focused control is going away.
        const Qt::FocusReason reason = focused && !focused->isVisible() ? focusReasonAfter(focused)
                                       : next                           ? Qt::TabFocusReason
                                                                        : Qt::BacktabFocusReason;
        candidate->setFocus(reason);
        scrollIntoView(candidate);
        return true;
    }
    return false;
}

// Only a KeyboardButton can report a ring; any other widget, or null, gives the reason that is not
// a Tab.
Qt::FocusReason focusReasonAfter(const QWidget *leaving)
{
    const auto *button = qobject_cast<const KeyboardButton *>(leaving);
    return button && button->showsFocusRing() ? Qt::TabFocusReason : Qt::OtherFocusReason;
}

} // namespace tavro
