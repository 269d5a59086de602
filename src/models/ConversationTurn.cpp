/*
 * Builds spoken turns and keeps their list short. Both make() overloads trim the text and hand it
 * to one helper, which decides whether there is a turn at all.
 */
#include "models/ConversationTurn.h"

#include "core/TextUtils.h"

namespace tavro {

namespace {

// Expects text that is already trimmed: the emptiness test would let a text of spaces through.
std::optional<ConversationTurn> turnOf(ConversationTurn::Role role, QString spoken, QDateTime createdAt,
                                       bool wasInterrupted)
{
    if (spoken.isEmpty())
        return std::nullopt;
    return ConversationTurn{QUuid::createUuid(), role, std::move(spoken), std::move(createdAt), wasInterrupted};
}

} // namespace

std::optional<ConversationTurn> ConversationTurn::make(Role role, QStringView text, QDateTime createdAt,
                                                       bool wasInterrupted)
{
    return turnOf(role, text::trimmed(text), std::move(createdAt), wasInterrupted);
}

std::optional<ConversationTurn> ConversationTurn::make(Role role, const QString &text, QDateTime createdAt,
                                                       bool wasInterrupted)
{
    return turnOf(role, text::trimmed(text), std::move(createdAt), wasInterrupted);
}

void appendKeepingLatest(QList<ConversationTurn> &turns, ConversationTurn turn)
{
    turns.append(std::move(turn));
    // The new turn is added first and the surplus cut from the front: with 16 kept, a 17th turn
    // removes 17 - 16 = 1, the oldest.
    if (turns.size() > ConversationTurn::maximumKept)
        turns.remove(0, turns.size() - ConversationTurn::maximumKept);
}

} // namespace tavro
