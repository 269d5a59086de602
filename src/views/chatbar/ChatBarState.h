#pragma once

#include "models/AgentTask.h"
#include "models/AppStatus.h"
#include "models/BrowserResultCandidate.h"
#include "models/ChatAttachment.h"
#include "models/ChatMessage.h"
#include "models/TaskRunStep.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavro {

// What the chat bar reads of the application model, field for field under the model's
// own names, so the bar's window and view fill it in one place and share its rules. The
// defaults are a set-up assistant that is idle and has nothing to say.
struct ChatBarState {
    AppStatus status = AppStatus::idle;
    QString typedMessage;
    QList<ChatAttachment> pendingAttachments;
    std::optional<AgentTask> pendingConfirmation;
    bool isListening = false;
    bool isSpeaking = false;
    bool isConversationMode = false;
    QString voiceHint;
    std::optional<QString> currentActivity;
    QList<ChatMessage> messages;
    QList<BrowserResultCandidate> browserCandidates;
    QList<TaskRunStep> taskRunSteps;
    bool hasCompletedOnboarding = true;
    bool setupNeedsAttention = false;

    bool operator==(const ChatBarState &) const = default;
};

namespace chatbar {

// Whether the speech bubble shows. The panel sizes itself by the same rule, so the
// window and its content always agree.
bool shouldShowPreview(const ChatBarState &state);

} // namespace chatbar

} // namespace tavro
