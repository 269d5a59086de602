#pragma once

#include <QCoroTask>

#include <coroutine>
#include <cstddef>

// QCoro's task awaiter checks `handle != nullptr`. With libstdc++ 12, when a task's result
// is a std::expected whose value can be made from nullptr (QString, QByteArray,
// std::unique_ptr), the rewritten comparison picks std::expected's unconstrained
// operator== and fails to compile. An exact match for the handle wins over it.
namespace QCoro::detail {

template <typename T>
constexpr bool operator==(std::coroutine_handle<TaskPromise<T>> handle, std::nullptr_t) noexcept
{
    return !handle;
}

} // namespace QCoro::detail
