/*
 * Keeps a mutex-guarded list of weak references to worker threads, so a caller can name or wait
 * for the unfinished ones without the list keeping a finished call alive. Both queries work on a
 * snapshot of owning pointers taken under the lock.
 */
#include "core/WorkerCall.h"

#include <QDeadlineTimer>

#include <mutex>
#include <vector>

namespace tavro {

namespace {

struct Workers {
    std::mutex mutex;
    std::vector<std::weak_ptr<QThread>> threads;
};

Workers &started()
{
    static Workers workers;
    return workers;
}

// The owning pointers keep each thread object alive while the caller asks it, and the lock is gone
// by then, so a long wait doesn't block track().
std::vector<std::shared_ptr<QThread>> trackedThreads()
{
    Workers &all = started();
    const std::lock_guard lock(all.mutex);
    std::vector<std::shared_ptr<QThread>> threads;
    for (const std::weak_ptr<QThread> &t : all.threads)
        if (std::shared_ptr<QThread> thread = t.lock())
            threads.push_back(std::move(thread));
    return threads;
}

} // namespace

void workers::track(const std::shared_ptr<QThread> &thread)
{
    Workers &all = started();
    const std::lock_guard lock(all.mutex);
    // A thread goes with its call, which is freed only once the thread has finished.
    std::erase_if(all.threads, [](const std::weak_ptr<QThread> &t) { return t.expired(); });
    all.threads.push_back(thread);
}

QStringList runningWorkers()
{
    QStringList running;
    for (const std::shared_ptr<QThread> &thread : trackedThreads())
        if (!thread->isFinished())
            running.append(thread->objectName());
    return running;
}

QStringList waitForWorkers(std::chrono::milliseconds limit)
{
    // One deadline serves all the waits: with a limit of 500 ms, if the first thread takes 300,
    // 200 remain for the rest.
    const QDeadlineTimer deadline(limit);
    QStringList running;
    for (const std::shared_ptr<QThread> &thread : trackedThreads())
        if (!thread->wait(deadline))
            running.append(thread->objectName());
    return running;
}

} // namespace tavro
