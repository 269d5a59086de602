#pragma once

#include <QString>

#include <variant>

namespace tavro {

// A service's failure: its own error, or an error of a lower layer (HTTP, file reading,
// JSON reading) passed through unchanged. Each alternative has message().
template <typename... Errors>
class PassThroughError {
public:
    template <typename E>
    PassThroughError(E error)
        : m_value(std::move(error))
    {
    }

    const std::variant<Errors...> &value() const { return m_value; }
    template <typename E>
    const E *as() const
    {
        return std::get_if<E>(&m_value);
    }
    QString message() const
    {
        return std::visit([](const auto &e) { return e.message(); }, m_value);
    }
    bool operator==(const PassThroughError &) const = default;

private:
    std::variant<Errors...> m_value;
};

} // namespace tavro
