#pragma once

#include <QString>

namespace tavro {

// One numbered element of the front application, as the last inspection found it.
struct AccessibilityElementSnapshot {
    int id = 0;
    QString role;
    QString title;
    QString value;
    QString frameDescription;
    bool canPress = false;

    // The title, else the value, else the role; "empty" means no characters at all.
    QString displayName() const
    {
        if (!title.isEmpty())
            return title;
        if (!value.isEmpty())
            return value;
        return role;
    }

    bool operator==(const AccessibilityElementSnapshot &) const = default;
};

} // namespace tavro
