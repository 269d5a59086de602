/*
 * Defines the logging category that views log under, filterable as "tavro.views".
 */
#include "views/components/ViewsLog.h"

namespace tavro {

Q_LOGGING_CATEGORY(lcViews, "tavro.views")

} // namespace tavro
