#pragma once

#include "core/TextUtils.h"

#include <QString>

#include <algorithm>

namespace tavro {

// One numbered element of the front application, as the last inspection found it.
struct AccessibilityElementSnapshot {
    int id = 0;
    QString role;
    QString title;
    QString value;
    QString frameDescription;
    bool canPress = false;

    // The most of a value that names an element: an editor's value is its whole document.
    static constexpr qsizetype valueNameLimit = 40;

    // The title, else the start of the value (its first line, cut short), else the role;
    // "empty" means no characters at all.
    QString displayName() const
    {
        if (!title.isEmpty())
            return title;
        if (!value.isEmpty())
            return valueName(value);
        return role;
    }

    // The first line that holds more than white space, capped; "…" where more follows.
    static QString valueName(const QString &value)
    {
        const QString start = text::trimmed(value);
        const qsizetype newline = start.indexOf(u'\n');
        const qsizetype carriage = start.indexOf(u'\r');
        const qsizetype end = newline < 0 ? carriage : carriage < 0 ? newline : std::min(newline, carriage);
        if (end < 0)
            return text::capped(start, valueNameLimit);
        QString name = text::capped(text::trimmed(QStringView(start).first(end)), valueNameLimit - 1);
        if (!name.endsWith(u'\u2026'))
            name += u'\u2026';
        return name;
    }

    bool operator==(const AccessibilityElementSnapshot &) const = default;
};

} // namespace tavro
