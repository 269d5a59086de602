#include "AppModel.h"

namespace tavro {
} // namespace tavro
