/*
 * Builds the card list once, on the first call, from the included rows.
 */
#include "models/SkillCard.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

const QList<SkillCard> &SkillCard::defaults()
{
    static const QList<SkillCard> cards{
#include "models/SkillCard.inc"
    };
    return cards;
}

} // namespace tavro
