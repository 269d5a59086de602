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
        // Any line or paragraph break: a Qt text document ends its paragraphs with U+2029.
        const auto breaks = [](QChar c) {
            return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028'
                   || c == u'\u2029';
        };
        const auto found = std::find_if(start.cbegin(), start.cend(), breaks);
        if (found == start.cend())
            return text::capped(start, valueNameLimit);
        const qsizetype end = found - start.cbegin();
        QString name = text::capped(text::trimmed(QStringView(start).first(end)), valueNameLimit - 1);
        if (!name.endsWith(u'\u2026'))
            name += u'\u2026';
        return name;
    }

    bool operator==(const AccessibilityElementSnapshot &) const = default;
};

} // namespace tavro
