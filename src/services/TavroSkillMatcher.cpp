/*
 * Lowers the request once, adds up a score for each skill from its phrases and name, and sorts the
 * skills that scored.
 */
#include "services/TavroSkillMatcher.h"

#include "core/TextUtils.h"

#include <algorithm>

namespace tavro {

QList<SkillMatch> TavroSkillMatcher::matches(const QString &request, const QList<TavroSkill> &skills) const
{
    const QString text = text::lowered(request);
    QList<SkillMatch> kept;
    for (const TavroSkill &skill : skills) {
        int score = 0;
        for (const QString &phrase : skill.triggerPhrases) {
            // A phrase counts once however often it occurs; two phrases and the name give 3 + 3 +
            // 2 = 8.
            if (text.contains(text::lowered(phrase)))
                score += 3;
        }
        if (text.contains(text::lowered(skill.name)))
            score += 2;
        if (score >= 1)
            kept.append(SkillMatch{QUuid::createUuid(), skill, score});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const SkillMatch &a, const SkillMatch &b) { return a.score > b.score; });
    return kept;
}

} // namespace tavro
