#include "views/components/KeyedRows.h"

#include <algorithm>

namespace tavro {

Q_LOGGING_CATEGORY(lcViewRows, "tavro.views")

namespace keyed {

QList<bool> staying(const QList<qsizetype> &before)
{
    // The longest increasing run of earlier places, by patience sorting: ends[k] is the
    // widget ending the best run of length k + 1 found so far, previous[] links each run.
    QList<bool> stays(before.size(), false);
    QList<qsizetype> ends;
    QList<qsizetype> previous(before.size(), -1);
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i] < 0)
            continue;
        const auto at = std::lower_bound(ends.begin(), ends.end(), before[i],
                                         [&](qsizetype end, qsizetype place) { return before[end] < place; });
        previous[i] = at == ends.begin() ? -1 : *(at - 1);
        if (at == ends.end())
            ends.append(i);
        else
            *at = i;
    }
    for (qsizetype i = ends.isEmpty() ? -1 : ends.last(); i >= 0; i = previous[i])
        stays[i] = true;
    return stays;
}

void dispose(QWidget *widget)
{
    widget->hide();
    widget->deleteLater();
}

} // namespace keyed

} // namespace tavro
