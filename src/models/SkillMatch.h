#pragma once

#include "models/TavroSkill.h"

#include <QUuid>

namespace tavro {

// One skill scored against one request; every match made has a new identity.
struct SkillMatch {
    QUuid id;
    TavroSkill skill;
    int score = 1;

    bool operator==(const SkillMatch &) const = default;
};

} // namespace tavro
