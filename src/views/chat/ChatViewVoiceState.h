#pragma once

#include "models/VoiceTurnState.h"

#include <QString>

namespace tavro {

// The main window's words and symbols for the voice state (its own, not the state's
// display text); the sidebar and the chat's status row share them.
struct VoiceStateLine {
    QString text;
    QString symbol;
};

inline VoiceStateLine voiceStateLine(VoiceTurnState state)
{
    switch (state) {
    case VoiceTurnState::idle:
        return {QStringLiteral("Voice ready"), QStringLiteral("speaker.wave.1")};
    case VoiceTurnState::listening:
        return {QStringLiteral("Listening..."), QStringLiteral("mic.fill")};
    case VoiceTurnState::processing:
        return {QStringLiteral("Thinking..."), QStringLiteral("brain.head.profile")};
    case VoiceTurnState::speaking:
        return {QStringLiteral("Speaking..."), QStringLiteral("speaker.wave.2.fill")};
    case VoiceTurnState::interrupted:
        return {QStringLiteral("Interrupted"), QStringLiteral("hand.raised.fill")};
    case VoiceTurnState::paused:
        return {QStringLiteral("Paused"), QStringLiteral("pause.circle.fill")};
    case VoiceTurnState::stopped:
        return {QStringLiteral("Stopped"), QStringLiteral("stop.circle.fill")};
    case VoiceTurnState::failed:
        return {QStringLiteral("Voice issue"), QStringLiteral("exclamationmark.triangle.fill")};
    }
    return {};
}

} // namespace tavro
