/*
 * Gathers one reading of the desktop and turns part of it into plain text. summary() uses the
 * accessibility flag, the active app and the two lists; the time and the capabilities stay out of
 * the text.
 */
#pragma once

#include "models/ComputerUseCapability.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace tavro {

// The computer-use readiness report: what the assistant can read and drive right now.
struct AdvancedComputerUseReport {
    QDateTime generatedAt;
    QString activeApp;
    bool accessibilityTrusted = false;
    QStringList runningApps;
    QStringList visibleWindows;
    QList<ComputerUseCapability> capabilities;

    QString summary() const
    {
        QString s = accessibilityTrusted ? QStringLiteral("Accessibility is enabled.")
                                         : QStringLiteral("The accessibility bus is off.");
        s += QStringLiteral("\nActive app: ") + activeApp;
        s += QStringLiteral("\nRunning apps: ");
        // With eight running apps the first six are listed and nothing says that two were left
        // out; mid() returns a shorter list whole.
        s += runningApps.isEmpty() ? QStringLiteral("No app list available")
                                   : runningApps.mid(0, 6).join(QStringLiteral(", "));
        s += QStringLiteral("\n\nVisible windows:\n");
        // Windows are cut at four, one per line.
        s += visibleWindows.isEmpty() ? QStringLiteral("No visible window list available")
                                      : visibleWindows.mid(0, 4).join(QStringLiteral("\n"));
        return s;
    }

    // The time counts too, so equal readings made at different moments differ.
    bool operator==(const AdvancedComputerUseReport &) const = default;
};

} // namespace tavro
