#pragma once

#include <QCoroTask>

// Runs a task to its end on a nested event loop. For tests only: the application never
// waits this way.
namespace tavro::test {

template <typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<void> &&task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace tavro::test
