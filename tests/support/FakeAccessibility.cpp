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

QList<AccessibilityElementRef> FakeElement::children() const
{
    QList<AccessibilityElementRef> list;
    for (const auto &k : kids)
        list.append(k);
    return list;
}

bool FakeElement::press()
{
    ++presses;
    return pressSucceeds && actions.contains(pressActionName());
}

} // namespace tavro::test
