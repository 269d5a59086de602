#pragma once

#include "models/ConversationTurn.h"

#include <QList>
#include <QString>

namespace tavro {

// The system prompt sent to the chat provider while Live Talk is on.
class VoicePromptBuilder {
public:
    VoicePromptBuilder() = delete;

    // The number of latest turns the prompt carries.
    static constexpr qsizetype turnsShown = 8;

    // The fixed voice rules, the latest Live Talk turns (oldest first) and the memory
    // context, unchanged.
    static QString systemPrompt(const QString &memoryContext, const QList<ConversationTurn> &sessionTurns);
};

} // namespace tavro
