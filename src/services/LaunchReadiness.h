#pragma once

#include "models/LaunchReadinessItem.h"

#include <QList>
#include <QString>

namespace tavro {

// The launch checks summed up into one score out of 100 with a headline.
struct LaunchReadinessSummary {
    int score = 0;
    QString title;
    QString detail;
    QList<LaunchReadinessItem> items;

    // The thresholds the score's headline and colour change at.
    static constexpr int kReadyThreshold = 85;
    static constexpr int kAlmostThreshold = 65;

    qsizetype readyCount() const;

    bool operator==(const LaunchReadinessSummary &) const = default;
};

// Ready counts 2 points, warning 1, action needed 0; the score is the share of the most
// points, rounded half away from zero. The items are kept as given.
LaunchReadinessSummary scoreLaunchReadiness(QList<LaunchReadinessItem> items);

} // namespace tavro
