#pragma once

#include <QString>

namespace tavro {

// Opening something failed: no application of that name was found, or the desktop could
// not open an address or a file.
struct AutomationError {
    enum class Case { appNotFound, cannotOpen };
    Case kind = Case::appNotFound;
    QString name;   // appNotFound: exactly as requested; cannotOpen: the address or path
    QString reason; // cannotOpen: the desktop's own words, when it gave any

    static AutomationError appNotFound(const QString &name) { return {Case::appNotFound, name, {}}; }
    static AutomationError cannotOpen(const QString &target, const QString &reason)
    {
        return {Case::cannotOpen, target, reason};
    }
    QString message() const
    {
        if (kind == Case::cannotOpen) {
            const QString base = QStringLiteral("No program on this desktop could open it");
            return reason.isEmpty() ? base + QStringLiteral(".") : base + QStringLiteral(" (") + reason + QStringLiteral(").");
        }
        return QStringLiteral("Could not find the app named ") + name + QStringLiteral(".");
    }
    bool operator==(const AutomationError &) const = default;
};

} // namespace tavro
