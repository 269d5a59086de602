#pragma once

#include <QString>

namespace tavro {

// One setup check row: permissions, voice diagnostics, the chat's setup card.
struct ReadinessItem {
    enum class State { ready, warning, actionNeeded };

    QString id;
    QString title;
    QString detail;
    State state = State::ready;

    bool operator==(const ReadinessItem &) const = default;
};

} // namespace tavro
