/*
 * Decides whether the speech bubble is visible through ordered tests, where the first reason to
 * show it wins and conversation mode is the last one asked.
 */
#include "views/chatbar/ChatBarState.h"

namespace tavro::chatbar {

bool shouldShowPreview(const ChatBarState &s)
{
    if (s.setupNeedsAttention)
        return true;
    if (!s.hasCompletedOnboarding)
        return true;
    // Results or steps left over once the status is idle do not keep the bubble open by
    // themselves.
    if (!s.browserCandidates.isEmpty() && s.status != AppStatus::idle)
        return true;
    if (!s.taskRunSteps.isEmpty() && s.status != AppStatus::idle)
        return true;
    if (s.isListening || s.isSpeaking)
        return true;
    switch (s.status) {
    case AppStatus::thinking:
    case AppStatus::working:
    case AppStatus::waitingForConfirmation:
    case AppStatus::failed:
    case AppStatus::completed:
        return true;
    case AppStatus::idle:
    case AppStatus::listening:
    case AppStatus::paused:
    case AppStatus::stopped:
        break;
    }
    return s.isConversationMode;
}

} // namespace tavro::chatbar
