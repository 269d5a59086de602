/*
 * Carries a failed computer-control operation from the place it happened to the user. The static
 * functions pair each kind with the detail it needs, and message() later reads back just that
 * detail. Code that fills the fields by hand has to keep the same pairing, or the sentence comes
 * out with an empty text or a wrong number.
 */
#pragma once

#include <QString>

namespace tavro {

// Why a computer-control operation failed; message() is what the user sees.
struct ComputerControlError {
    enum class Kind {
        blockedAction,
        unsupportedShortcut,
        elementNotFound,
        elementCannotPress,
        accessibilityPermissionMissing,
        cannotCreateKeyboardEvent,
        noFrontmostApplication,
    };

    // The fields stand in the order the static functions fill them by position: kind, text,
    // number. Moving one means changing each of those functions.
    Kind kind = Kind::noFrontmostApplication;
    QString text;    // blockedAction: the reason; unsupportedShortcut: the shortcut as given
    qint64 number = 0; // elementNotFound, elementCannotPress: the element's number as asked for

    static ComputerControlError blockedAction(QString reason) { return {Kind::blockedAction, std::move(reason), 0}; }
    static ComputerControlError unsupportedShortcut(QString shortcut)
    {
        return {Kind::unsupportedShortcut, std::move(shortcut), 0};
    }
    static ComputerControlError elementNotFound(qint64 n) { return {Kind::elementNotFound, {}, n}; }
    static ComputerControlError elementCannotPress(qint64 n) { return {Kind::elementCannotPress, {}, n}; }
    static ComputerControlError accessibilityPermissionMissing() { return {Kind::accessibilityPermissionMissing, {}, 0}; }
    static ComputerControlError cannotCreateKeyboardEvent() { return {Kind::cannotCreateKeyboardEvent, {}, 0}; }
    static ComputerControlError noFrontmostApplication() { return {Kind::noFrontmostApplication, {}, 0}; }

    // The sentence is built anew at each call from kind and its detail; nothing is cached.
    QString message() const
    {
        switch (kind) {
        case Kind::blockedAction:
            return QStringLiteral("Tavro blocked this computer-control action: ") + text;
        case Kind::unsupportedShortcut:
            // The shortcut is joined with + and not put in through arg(), so a percent sign in it
            // stays plain text.
            return QStringLiteral("The shortcut '") + text + QStringLiteral("' is not supported yet.");
        case Kind::elementNotFound:
            // For example, elementNotFound(7) reads "Could not find UI element #7." followed by
            // the advice to refresh.
            return QStringLiteral("Could not find UI element #%1. Refresh visible elements and try again.").arg(number);
        case Kind::elementCannotPress:
            return QStringLiteral("UI element #%1 does not support press/click through Accessibility.").arg(number);
        case Kind::accessibilityPermissionMissing:
            return QStringLiteral("The accessibility bus must be on before Tavro can inspect the browser, click, "
                                  "type, or press keys.");
        case Kind::cannotCreateKeyboardEvent:
            return QStringLiteral("The X server did not accept a synthetic keyboard event (XTest).");
        case Kind::noFrontmostApplication:
            return QStringLiteral("Could not find the active app.");
        }
        // The switch covers each kind and has no default, so compilers can warn when a new kind
        // lacks a sentence. This line serves only a value outside the enum.
        return {};
    }

    // Text and number count as well, so the same kind for elements 3 and 4 gives two unequal
    // errors.
    bool operator==(const ComputerControlError &) const = default;
};

} // namespace tavro
