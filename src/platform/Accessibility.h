#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tavro {

// One element of another application's interface. Every read may fail (the application
// went away or refuses) and then gives empty values; a read of a hung application may
// never finish in time, so callers await it with a time-out. An element stays alive while
// one of its reads runs, even when the caller stopped waiting.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;

    // The name of the press action in actionNames.
    static QString pressActionName() { return QStringLiteral("AXPress"); }

    struct Attributes {
        // Empty when the element has no role or it cannot be read; then nothing else is read.
        QString role;
        QString title;
        // Numbers in their text form (0 or 1 for a check box).
        QString value;
        QStringList actionNames;
        // Screen coordinates with the origin at the top left, as mouse events use them.
        std::optional<QPointF> position;
        std::optional<QSizeF> size;

        bool operator==(const Attributes &) const = default;
    };

    virtual QCoro::Task<Attributes> attributes() = 0;
    // The children are counted first and each is reached only when it is read: a list may
    // expose thousands of rows. childAt of an index at or above the count gives null.
    virtual QCoro::Task<int> childCount() = 0;
    virtual std::shared_ptr<AccessibilityElement> childAt(int index) = 0;

    enum class PressResult {
        pressed,
        refused, // no press action, or the application said no
        noAnswer, // sent, but the application did not answer: the action may have run
    };
    virtual QCoro::Task<PressResult> press() = 0;
};

using AccessibilityElementRef = std::shared_ptr<AccessibilityElement>;

// The desktop's accessibility interface: the trust check and the element tree of a process.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may read and drive other applications. With `prompt`, an
    // untrusted process also asks the desktop to let it (which may turn accessibility on).
    virtual QCoro::Task<bool> isProcessTrusted(bool prompt) = 0;

    // The application element of a running process; null when it cannot be reached.
    virtual QCoro::Task<AccessibilityElementRef> applicationElement(qint64 processId) = 0;
};

} // namespace tavro
