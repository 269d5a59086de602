/*
 * Builds a tree of scripted elements and answers reads from their plain fields. attributes() and
 * childCount() await the delay first, if one is set, and look at the fields afterwards, so a
 * change made during the wait shows in the answer.
 */
#include "support/FakeAccessibility.h"

namespace tavro::test {

std::shared_ptr<FakeElement> FakeElement::make(QString role, QString title, QString value)
{
    auto e = std::make_shared<FakeElement>();
    e->roleText = std::move(role);
    e->titleText = std::move(title);
    e->valueText = std::move(value);
    return e;
}

FakeElement &FakeElement::pressable(bool succeeds)
{
    actions.append(pressActionName());
    pressSucceeds = succeeds;
    return *this;
}

FakeElement &FakeElement::at(qreal x, qreal y, qreal w, qreal h)
{
    pos = QPointF(x, y);
    extent = QSizeF(w, h);
    return *this;
}

std::shared_ptr<FakeElement> FakeElement::add(std::shared_ptr<FakeElement> child)
{
    kids.append(child);
    return child;
}

AccessibilityElement::Attributes FakeElement::current() const
{
    Attributes a;
    a.role = roleText;
    // With an empty role the other fields keep their defaults, even if a title or position was
    // set.
    if (a.role.isEmpty())
        return a;
    a.title = titleText;
    a.value = valueText;
    a.actionNames = actions;
    a.position = pos;
    a.size = extent;
    return a;
}

QCoro::Task<AccessibilityElement::Attributes> FakeElement::attributes()
{
    if (delay)
        co_await delay();
    co_return current();
}

QCoro::Task<int> FakeElement::childCount()
{
    if (delay)
        co_await delay();
    co_return int(kids.size());
}

AccessibilityElementRef FakeElement::childAt(int index)
{
    return index >= 0 && index < kids.size() ? kids[index] : nullptr;
}

QCoro::Task<AccessibilityElement::PressResult> FakeElement::press()
{
    // Counted before the wait, so a refused press and one that never answers count as well.
    ++presses;
    if (delay)
        co_await delay();
    // An element that never went through pressable() lacks the action and refuses, although
    // pressSucceeds starts as true.
    co_return pressSucceeds && actions.contains(pressActionName()) ? acceptedPress : PressResult::refused;
}

} // namespace tavro::test
