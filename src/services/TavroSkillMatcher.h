#pragma once

#include "models/SkillMatch.h"
#include "models/TavroSkill.h"

#include <QList>
#include <QString>

namespace tavro {

// Scores skills against a request by plain substring tests on the lower-cased text.
class TavroSkillMatcher {
public:
    // Every skill that scores at least 1, best first; equal scores keep the skills' order.
    // Each trigger phrase found adds 3, the skill's name found adds 2.
    QList<SkillMatch> matches(const QString &request, const QList<TavroSkill> &skills) const;
};

} // namespace tavro
