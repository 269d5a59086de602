#pragma once

#include "core/EnumText.h"
#include "platform/Defaults.h"

namespace tavro {

// The user's safety setting; its label is also its identity and stored form.
enum class SafetyMode { chatOnly, draftOnly, askBeforeActions, autopilotSafe };

template <>
struct EnumTexts<SafetyMode> {
    static constexpr std::array<std::u16string_view, 4> texts{u"Chat only", u"Draft only", u"Ask before actions",
                                                              u"Autopilot for safe actions"};
};

inline size_t qHash(SafetyMode m, size_t seed = 0) { return enumTextHash(m, seed); }

inline constexpr SafetyMode defaultSafetyMode = SafetyMode::autopilotSafe;

// Stored under this key as the plain label text.
inline const QString safetyModeDefaultsKey = QStringLiteral("tavro-agent-safety-mode");

// No stored text, or a text that is not a label, gives the default.
inline SafetyMode loadSafetyMode(const Defaults &defaults)
{
    if (const auto text = defaults.text(safetyModeDefaultsKey).optional())
        return enumFromText<SafetyMode>(*text).value_or(defaultSafetyMode);
    return defaultSafetyMode;
}

inline void saveSafetyMode(Defaults &defaults, SafetyMode mode)
{
    defaults.setText(safetyModeDefaultsKey, toText(mode));
}

} // namespace tavro
