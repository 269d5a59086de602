#include "views/components/KeyedRows.h"

namespace tavro {

Q_LOGGING_CATEGORY(lcViewRows, "tavro.views")

} // namespace tavro
