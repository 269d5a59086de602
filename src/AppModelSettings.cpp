#include "AppModel.h"

#include "core/TextUtils.h"

#include <QCollator>

#include <algorithm>

namespace tavro {

QStringList AppModel::normalizedModels(const QStringList &models)
{
    QStringList result;
    for (const QString &name : models) {
        // A kept name stays as it was written, blanks included.
        if (!text::trimmed(name).isEmpty() && !result.contains(name))
            result.append(name);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::ranges::stable_sort(result, [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return result;
}

} // namespace tavro
