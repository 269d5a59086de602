#pragma once

#include "platform/Accessibility.h"

#include <QList>

#include <functional>
#include <map>

namespace tavro::test {

// One scripted element; tests build a tree of them and read back how often each was pressed.
class FakeElement final : public AccessibilityElement {
public:
    QString roleText;
    QString titleText;
    QString valueText;
    QStringList actions;
    std::optional<QPointF> pos;
    std::optional<QSizeF> extent;
    QList<std::shared_ptr<FakeElement>> kids;
    bool pressSucceeds = true;
    int presses = 0;

    // A small builder: element("AXButton", "OK").pressable().at(1, 2, 3, 4)
    static std::shared_ptr<FakeElement> make(QString role, QString title = {}, QString value = {});
    FakeElement &pressable(bool succeeds = true);
    FakeElement &at(qreal x, qreal y, qreal w, qreal h);
    std::shared_ptr<FakeElement> add(std::shared_ptr<FakeElement> child);

    QString role() const override { return roleText; }
    QString title() const override { return titleText; }
    QString value() const override { return valueText; }
    QStringList actionNames() const override { return actions; }
    std::optional<QPointF> position() const override { return pos; }
    std::optional<QSizeF> size() const override { return extent; }
    QList<AccessibilityElementRef> children() const override;
    bool press() override;
};

// Accessibility with a settable trust answer and one scripted tree per process.
class FakeAccessibility final : public Accessibility {
public:
    bool trusted = true;
    QList<bool> trustPrompts; // the prompt flag of every trust check
    std::map<qint64, std::shared_ptr<FakeElement>> applications;

    bool isProcessTrusted(bool prompt) override
    {
        trustPrompts.append(prompt);
        return trusted;
    }
    AccessibilityElementRef applicationElement(qint64 processId) override
    {
        const auto it = applications.find(processId);
        return it == applications.end() ? nullptr : it->second;
    }
};

} // namespace tavro::test
