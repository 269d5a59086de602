#include "models/ConversationTurn.h"

#include "core/TextUtils.h"

namespace tavro {

std::optional<ConversationTurn> ConversationTurn::make(Role role, QStringView text, QDateTime createdAt,
                                                       bool wasInterrupted)
{
    QString spoken = text::trimmed(text);
    if (spoken.isEmpty())
        return std::nullopt;
    return ConversationTurn{QUuid::createUuid(), role, std::move(spoken), std::move(createdAt), wasInterrupted};
}

void appendKeepingLatest(QList<ConversationTurn> &turns, ConversationTurn turn)
{
    turns.append(std::move(turn));
    if (turns.size() > ConversationTurn::maximumKept)
        turns.remove(0, turns.size() - ConversationTurn::maximumKept);
}

} // namespace tavro
