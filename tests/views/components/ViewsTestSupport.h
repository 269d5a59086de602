#pragma once

#include "support/QStringPrinter.h"
#include <QString>

#include <ostream>

// Readable failures for texts.
