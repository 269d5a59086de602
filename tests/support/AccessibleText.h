#pragma once

#include "platform/Accessibility.h"
#include "support/Coro.h"

#include <QString>

#include <functional>

namespace tavro::test {

// The text of the first shown text field of the process's interface, read through the
// accessibility bus as a checker would (whatever the desktop's accessibility switch says);
// `titled` picks one by its name. A null text when there is none.
inline QString firstTextFieldValue(Accessibility &accessibility, qint64 processId, const QString &titled = {})
{
    const AccessibilityElementRef root = await(accessibility.applicationElement(processId));
    std::function<QString(const AccessibilityElementRef &, int)> find = [&](const AccessibilityElementRef &e,
                                                                            int depth) -> QString {
        if (!e || depth > 16)
            return {};
        const auto attributes = await(e->attributes());
        if (attributes.role == QStringLiteral("TextField") && !attributes.hidden
            && (titled.isEmpty() || attributes.title == titled))
            return attributes.value.isNull() ? QStringLiteral("") : attributes.value;
        const int count = await(e->childCount());
        for (int i = 0; i < count; ++i)
            if (QString found = find(e->childAt(i), depth + 1); !found.isNull())
                return found;
        return {};
    };
    return find(root, 0);
}

} // namespace tavro::test
