#pragma once

namespace tavro {

class AppModel;

// Dismisses the first-run card for good: the flag in memory (which the model also
// stores), then the log line. The card's "Done" and the Safety tab both end here.
void dismissOnboarding(AppModel &model);

} // namespace tavro
