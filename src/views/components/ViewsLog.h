#pragma once

#include <QLoggingCategory>

namespace tavro {

// The views' own failures (a theme icon missing, a file that cannot be revealed).
Q_DECLARE_LOGGING_CATEGORY(lcViews)

} // namespace tavro
