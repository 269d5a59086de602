/*
 * Teaches GoogleTest to print planner actions in words when a comparison fails. It finds the
 * PrintTo overloads by the namespace of their argument, so they must stay in tavro, and a test
 * must include this header to get them.
 */
#pragma once

#include "support/QStringPrinter.h"
#include "models/AgentAction.h"

#include <QString>

#include <ostream>

namespace tavro {

inline void PrintTo(ActionKind kind, std::ostream *os) { *os << toText(kind).toStdString(); }

// Readable failures: the case name and its arguments.
inline void PrintTo(const AgentAction &action, std::ostream *os)
{
    *os << toText(action.kind()).toStdString();
    std::visit(
        [os](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            // The first member that exists decides what is printed, chosen at compile time for
            // each alternative. An action that fits no branch prints its kind alone, so a new one
            // still compiles.
            if constexpr (requires { value.name; })
                *os << "(" << value.name.toStdString() << ")";
            else if constexpr (requires { value.query; })
                *os << "(" << value.query.toStdString() << ")";
            else if constexpr (requires { value.text; })
                *os << "(" << value.text.toStdString() << ")";
            else if constexpr (requires { value.direction; })
                *os << "(" << value.direction.toStdString() << ")";
            else if constexpr (requires { value.shortcut; })
                *os << "(" << value.shortcut.toStdString() << ")";
            else if constexpr (std::is_same_v<T, action::OpenWebsite>)
                *os << "(" << value.url.toString().toStdString() << ")";
            else if constexpr (std::is_same_v<T, action::ClickElement>)
                *os << "(" << value.index << ")";
        },
        action.value());
}

} // namespace tavro

