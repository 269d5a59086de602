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
    bool hiddenState = false;
    QList<std::shared_ptr<FakeElement>> kids;
    bool pressSucceeds = true;
    int presses = 0;
    // Runs before every read answers; a test makes an application slow or hung here (a
    // read that awaits a clock that nobody advances never answers).
    std::function<QCoro::Task<void>()> delay;
    // The same for presses.
    std::function<QCoro::Task<void>()> pressDelay;

    // A small builder: element("AXButton", "OK").pressable().at(1, 2, 3, 4). Made
    // elements are shown, at 10, 10 sized 40 by 20.
    static std::shared_ptr<FakeElement> make(QString role, QString title = {}, QString value = {});
    FakeElement &pressable(bool succeeds = true);
    FakeElement &at(qreal x, qreal y, qreal w, qreal h);
    std::shared_ptr<FakeElement> add(std::shared_ptr<FakeElement> child);

    // What attributes() answers, read synchronously.
    Attributes current() const;

    QCoro::Task<Attributes> attributes() override;
    QCoro::Task<int> childCount() override;
    AccessibilityElementRef childAt(int index) override;
    QCoro::Task<PressResult> press() override;
    // The answer of an accepted press: pressed, or noAnswer for an application that runs
    // the action before it answers and so answers too late.
    PressResult acceptedPress = PressResult::pressed;
};

// Accessibility with a settable trust answer and one scripted tree per process.
class FakeAccessibility final : public Accessibility {
public:
    bool trusted = true;
    // Whether asking (a check with the prompt) turns the desktop's accessibility on, as
    // turning the bus on does.
    bool askingTurnsOn = false;
    QList<bool> trustPrompts; // the prompt flag of every trust check
    std::map<qint64, std::shared_ptr<FakeElement>> applications;

    QCoro::Task<bool> isProcessTrusted(bool prompt) override
    {
        trustPrompts.append(prompt);
        if (prompt && askingTurnsOn)
            trusted = true;
        co_return trusted;
    }
    QCoro::Task<AccessibilityElementRef> applicationElement(qint64 processId) override
    {
        const auto it = applications.find(processId);
        co_return it == applications.end() ? nullptr : AccessibilityElementRef(it->second);
    }
};

} // namespace tavro::test
