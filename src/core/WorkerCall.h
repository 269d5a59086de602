#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <QCoroTask>
#include <QCoroThread>

#include <chrono>
#include <memory>
#include <type_traits>

namespace tavro {

// One blocking call on a thread of its own: start it with startOnWorker() in a statement
// of its own, then `co_await workerResult(call)`; the awaiting coroutine resumes on its
// own thread once the call is done. (g++ 12 destroys a lambda argument of a coroutine
// twice, so the call is never handed to a coroutine.)
template <typename T>
struct WorkerCall {
    T result{};
    std::shared_ptr<QThread> thread;
};

namespace workers {
// Keeps sight of a worker's thread until it has finished (see waitForWorkers).
void track(const std::shared_ptr<QThread> &thread);
} // namespace workers

template <typename Fn>
std::shared_ptr<WorkerCall<std::invoke_result_t<Fn>>> startOnWorker(Fn fn, const QString &name)
{
    auto call = std::make_shared<WorkerCall<std::invoke_result_t<Fn>>>();
    // The call outlives its thread: it is freed only after the thread has finished.
    call->thread.reset(QThread::create([raw = call.get(), fn = std::move(fn)] { raw->result = fn(); }));
    call->thread->setObjectName(name);
    workers::track(call->thread);
    call->thread->start();
    return call;
}

template <typename T>
QCoro::Task<T> workerResult(std::shared_ptr<WorkerCall<T>> call)
{
    co_await qCoro(call->thread.get()).waitForFinished();
    co_return std::move(call->result);
}

// The names of the workers startOnWorker has started that are still running.
QStringList runningWorkers();

// Waits until every worker startOnWorker has started so far has finished, for at most
// `limit`; gives the names of those still running then (none: all have finished). The
// program calls it once its event loop has ended: a worker reads statics (the planner's
// tables, Qt's and the libraries' own) that are destroyed once main returns.
QStringList waitForWorkers(std::chrono::milliseconds limit);

} // namespace tavro
