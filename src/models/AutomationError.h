#pragma once

#include <QString>

namespace tavro {

// Opening an application failed: no application of that name was found.
struct AutomationError {
    enum class Case { appNotFound };
    Case kind = Case::appNotFound;
    QString name; // exactly as requested

    static AutomationError appNotFound(const QString &name) { return {Case::appNotFound, name}; }
    QString message() const { return QStringLiteral("Could not find the app named ") + name + QStringLiteral("."); }
    bool operator==(const AutomationError &) const = default;
};

} // namespace tavro
