#pragma once

#include "core/EnumText.h"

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

} // namespace tavro
