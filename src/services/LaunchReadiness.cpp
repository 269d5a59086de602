/*
 * Turns a list of launch checks into a score from 0 to 100, then picks a headline and detail by
 * comparing the score with the two thresholds.
 */
#include "services/LaunchReadiness.h"

#include <algorithm>

namespace tavro {

qsizetype LaunchReadinessSummary::readyCount() const
{
    return std::count_if(items.cbegin(), items.cend(),
                         [](const LaunchReadinessItem &i) { return i.state == ReadinessItem::State::ready; });
}

LaunchReadinessSummary scoreLaunchReadiness(QList<LaunchReadinessItem> items)
{
    qint64 points = 0;
    for (const LaunchReadinessItem &item : items) {
        switch (item.state) {
        case ReadinessItem::State::ready:
            points += 2;
            break;
        case ReadinessItem::State::warning:
            points += 1;
            break;
        case ReadinessItem::State::actionNeeded:
            break;
        }
    }
    // At least 1, so an empty list divides by 2 rather than 0 and scores 0, which reads as "Needs
    // setup".
    const qint64 most = std::max<qint64>(2 * items.size(), 1);
    // Whole-number arithmetic, so halves round exactly: round(100 * p / m) = floor((200p + m) / 2m).
    const int score = int((200 * points + most) / (2 * most));

    LaunchReadinessSummary summary;
    summary.score = score;
    if (score >= LaunchReadinessSummary::kReadyThreshold) {
        summary.title = QStringLiteral("Launch-ready foundation");
        summary.detail = QStringLiteral("Tavro is ready for serious local testing.");
    } else if (score >= LaunchReadinessSummary::kAlmostThreshold) {
        summary.title = QStringLiteral("Almost ready");
        summary.detail = QStringLiteral("A few setup items still reduce reliability.");
    } else {
        summary.title = QStringLiteral("Needs setup");
        summary.detail = QStringLiteral("Finish the action-needed items before relying on Tavro.");
    }
    // Moved last, since the count and the loop above still need the items.
    summary.items = std::move(items);
    return summary;
}

} // namespace tavro
