#include "views/components/Onboarding.h"

#include "AppModel.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

void dismissOnboarding(AppModel &model)
{
    // Setting the flag also stores it, as true only, under the onboarding key.
    model.setHasCompletedOnboarding(true);
    model.appendLog(u"First-run onboarding dismissed."_s);
}

} // namespace tavro
