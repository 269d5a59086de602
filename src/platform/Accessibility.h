#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavro {

// One element of another application's interface. Every read may fail (the application
// went away, hangs or refuses); a failed read gives the empty value, never a wait.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;

    // The name of the press action in actionNames().
    static QString pressActionName() { return QStringLiteral("AXPress"); }

    // Empty when the element has no role or it cannot be read.
    virtual QString role() const = 0;
    virtual QString title() const = 0;
    // Numbers in their text form (0 or 1 for a check box).
    virtual QString value() const = 0;
    virtual QStringList actionNames() const = 0;
    // Screen coordinates with the origin at the top left, as mouse events use them.
    virtual std::optional<QPointF> position() const = 0;
    virtual std::optional<QSizeF> size() const = 0;
    virtual QList<std::shared_ptr<AccessibilityElement>> children() const = 0;
    // Performs the press action; false when the element refuses it or cannot be reached.
    virtual bool press() = 0;
};

using AccessibilityElementRef = std::shared_ptr<AccessibilityElement>;

// The desktop's accessibility interface: the trust check and the element tree of a process.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may read and drive other applications. With `prompt`, an
    // untrusted process also asks the desktop to let it (which may turn accessibility on).
    virtual bool isProcessTrusted(bool prompt) = 0;

    // The application element of a running process; null when it cannot be reached.
    virtual AccessibilityElementRef applicationElement(qint64 processId) = 0;
};

} // namespace tavro
