/*
 * Lists the states the assistant can be in and gives each the words shown for it.
 */
#pragma once

#include "core/EnumText.h"

namespace tavro {

// The assistant's current activity, shown by its display word.
enum class AppStatus { idle, listening, thinking, working, waitingForConfirmation, completed, failed, paused, stopped };

template <>
struct EnumTexts<AppStatus> {
    // Matched by position, so a new state needs its text at the same place: idle, the first, reads
    // "Ready".
    static constexpr std::array<std::u16string_view, 9> texts{
        u"Ready",          u"Listening",   u"Thinking", u"Working", u"Waiting for confirmation",
        u"Task completed", u"Task failed", u"Paused",   u"Stopped"};
};

inline size_t qHash(AppStatus s, size_t seed = 0) { return enumTextHash(s, seed); }

} // namespace tavro
