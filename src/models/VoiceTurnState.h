#pragma once

#include "core/EnumText.h"

#include <QHashFunctions>

namespace tavro {

// The state of the voice turn; its text is the label the windows show. Never stored.
enum class VoiceTurnState { idle, listening, processing, speaking, interrupted, paused, stopped, failed };

template <>
struct EnumTexts<VoiceTurnState> {
    static constexpr std::array<std::u16string_view, 8> texts{u"Voice ready", u"Listening", u"Preparing reply",
                                                              u"Speaking",    u"Interrupted", u"Paused",
                                                              u"Stopped",     u"Voice failed"};
};

inline size_t qHash(VoiceTurnState s, size_t seed = 0) { return enumTextHash(s, seed); }

} // namespace tavro
