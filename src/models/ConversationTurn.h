#pragma once

#include "core/EnumText.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavro {

// One spoken turn of the current Live Talk conversation; kept in memory only.
struct ConversationTurn {
    enum class Role { user, assistant };

    // The conversation keeps only this many of its latest turns.
    static constexpr qsizetype maximumKept = 16;

    QUuid id;
    Role role = Role::user;
    QString text;
    QDateTime createdAt;
    bool wasInterrupted = false;

    // A new turn with a new identity and the trimmed text; none when the text is blank.
    static std::optional<ConversationTurn> make(Role role, QStringView text, QDateTime createdAt,
                                                bool wasInterrupted = false);
    // The same; a text with nothing to trim is kept as it is, without a copy.
    static std::optional<ConversationTurn> make(Role role, const QString &text, QDateTime createdAt,
                                                bool wasInterrupted = false);

    bool operator==(const ConversationTurn &) const = default;
};

// Appends the turn and drops the oldest ones beyond ConversationTurn::maximumKept.
void appendKeepingLatest(QList<ConversationTurn> &turns, ConversationTurn turn);

template <>
struct EnumTexts<ConversationTurn::Role> {
    static constexpr std::array<std::u16string_view, 2> texts{u"user", u"assistant"};
};

} // namespace tavro
