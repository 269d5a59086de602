#pragma once

#include "models/SafetyMode.h"
#include "platform/Defaults.h"

namespace tavro {

// Stored under this key as the plain label text.
inline const QString safetyModeDefaultsKey = QStringLiteral("tavro-agent-safety-mode");

// No stored text, or a text that is not a label, gives the default. Defaults that could
// not be read may hide a stricter choice, so they give the strictest mode that still acts.
inline SafetyMode loadSafetyMode(const Defaults &defaults)
{
    if (!defaults.isReadable())
        return SafetyMode::askBeforeActions;
    if (const auto text = defaults.text(safetyModeDefaultsKey).optional())
        return enumFromText<SafetyMode>(*text).value_or(defaultSafetyMode);
    return defaultSafetyMode;
}

inline void saveSafetyMode(Defaults &defaults, SafetyMode mode)
{
    defaults.setText(safetyModeDefaultsKey, toText(mode));
}

} // namespace tavro
