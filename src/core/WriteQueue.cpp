/*
 * Writes files on one background thread. Submitted content gathers per path in m_turn until the
 * event loop comes round, then moves to m_jobs, which the worker empties from the front; each
 * outcome is posted back to m_context's thread, where callbacks and failure watchers run. The
 * mutex guards only m_jobs, m_busy and m_stopping. The turn, sequence numbers, failures and
 * watchers have no lock, so the calls that use them must stay on the thread that receives the
 * outcomes.
 */
#include "core/WriteQueue.h"

#include "core/AtomicFile.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcWriteQueue, "tavro.storage")
}

namespace tavro::records {

WriteQueue &WriteQueue::shared()
{
    static WriteQueue queue;
    return queue;
}

WriteQueue::WriteQueue()
    : m_context(std::make_unique<QObject>())
{
    // Queued calls run on the thread this object lives on, so it is moved to the application's
    // thread in case the queue is first used from another.
    if (QCoreApplication::instance())
        m_context->moveToThread(QCoreApplication::instance()->thread());
    m_worker = std::thread([this] { work(); });
}

WriteQueue::~WriteQueue()
{
    // Jobs are drained before the flag is raised. The flag is set under the mutex so the worker
    // can't miss it between testing its condition and going to sleep.
    finish();
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void WriteQueue::submit(const QString &path, Content content, Done done)
{
    const quint64 sequence = ++m_sequence;
    m_latest.insert(path, sequence);
    const auto waiting = std::find_if(m_turn.begin(), m_turn.end(), [&](const Job &j) { return j.path == path; });
    if (waiting != m_turn.end()) {
        // Content is replaced but callbacks add up: three submits of one path in a turn give one
        // write, of the third content, and its outcome goes to all three callbacks.
        waiting->content = std::move(content);
        waiting->sequence = sequence;
        if (done)
            waiting->done.push_back(std::move(done));
    } else {
        Job job{path, std::move(content), {}, {}, sequence};
        if (done)
            job.done.push_back(std::move(done));
        m_turn.push_back(std::move(job));
    }
    if (m_handOverPosted)
        return;
    // Without an application no event loop would run the posted hand-over, so the job goes to the
    // worker at once.
    if (!QCoreApplication::instance()) {
        handOver();
        return;
    }
    m_handOverPosted = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            m_handOverPosted = false;
            handOver();
        },
        Qt::QueuedConnection);
}

void WriteQueue::run(std::function<void()> job)
{
    // Handing over the turn first makes the job run after everything submitted before it. Its
    // empty path keeps enqueue() from merging it with another.
    handOver();
    enqueue(Job{{}, {}, {}, std::move(job)});
}

void WriteQueue::finish()
{
    handOver();
    std::unique_lock lock(m_mutex);
    // An empty queue isn't enough, since the job being written has already left it. A job that
    // calls this would wait for itself. Outcomes may still be undelivered on return.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void WriteQueue::watchFailures(QObject *context, std::function<void(const UnsavedFile &)> watcher)
{
    std::erase_if(m_watchers, [](const auto &w) { return w.first.isNull(); });
    m_watchers.emplace_back(context, std::move(watcher));
}

void WriteQueue::retryFailed()
{
    handOver();
    for (const Failed &failed : m_failed) {
        // Content that a later submit replaced isn't retried: if sequence 4 failed and the path
        // was submitted again as 7, the failure of 4 is passed over.
        if (m_latest.value(failed.path) == failed.sequence)
            enqueue(Job{failed.path, failed.content, {}, {}, failed.sequence});
    }
}

void WriteQueue::retryFailedAndFinish()
{
    retryFailed();
    finish();
    m_failed.clear();
}

bool WriteQueue::hasLiveWatcher()
{
    std::erase_if(m_watchers, [](const auto &w) { return w.first.isNull(); });
    return !m_watchers.empty();
}

void WriteQueue::noteOutcome(Failed written, const Outcome &outcome)
{
    // At most one failure is kept per path, and an older outcome never displaces a newer one:
    // success of sequence 3 leaves a failure of 5 in place.
    const auto kept =
        std::find_if(m_failed.begin(), m_failed.end(), [&](const Failed &f) { return f.path == written.path; });
    if (outcome) {
        if (kept != m_failed.end() && kept->sequence <= written.sequence)
            m_failed.erase(kept);
        return;
    }
    // Only what someone was told will be saved later is kept for that.
    if (!hasLiveWatcher())
        return;
    if (kept == m_failed.end())
        m_failed.push_back(std::move(written));
    else if (kept->sequence <= written.sequence)
        *kept = std::move(written);
}

void WriteQueue::handOver()
{
    std::vector<Job> turn = std::exchange(m_turn, {});
    for (Job &job : turn)
        enqueue(std::move(job));
}

void WriteQueue::enqueue(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        // A file still waiting takes the newer content; it keeps its place in the order.
        const auto waiting = job.path.isEmpty() ? m_jobs.end()
                                                : std::find_if(m_jobs.begin(), m_jobs.end(),
                                                               [&](const Job &j) { return j.path == job.path; });
        if (waiting != m_jobs.end()) {
            // A retry of older content never goes over newer content waiting here.
            if (job.sequence >= waiting->sequence) {
                waiting->content = std::move(job.content);
                waiting->sequence = job.sequence;
            }
            // Callbacks join the waiting job even when their content was older and dropped; they
            // then hear the outcome of the newer content.
            std::move(job.done.begin(), job.done.end(), std::back_inserter(waiting->done));
        } else {
            m_jobs.push_back(std::move(job));
        }
    }
    m_wake.notify_one();
}

void WriteQueue::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Reached with no jobs only when stopping, so jobs still queued at that point are run
        // before the thread ends.
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before the mutex is released, so finish() never sees an empty queue and an idle
        // worker while this job is under way.
        m_busy = true;
        lock.unlock();
        if (job.task) {
            job.task();
        } else {
            // The content is produced here, on the worker thread and outside the lock, so whatever
            // the callable reads must be fit for use from this thread.
            const Outcome outcome = files::writeAtomically(job.path, job.content());
            report(std::move(job), outcome);
        }
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
}

void WriteQueue::report(Job job, const Outcome &outcome)
{
    const QString path = job.path;
    if (!outcome)
        qCWarning(lcWriteQueue) << "could not save" << path << ":" << outcome.error();
    // Results reach the main thread; after the last event loop there is no one to tell.
    if (!QCoreApplication::instance())
        return;
    // The content goes back only to be written again.
    Failed written{path, job.sequence, outcome ? Content() : std::move(job.content)};
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, path, outcome, done = std::move(job.done), written = std::move(written)]() mutable {
            // The failure is recorded before the callbacks run, so one that calls retryFailed()
            // already finds it.
            noteOutcome(std::move(written), outcome);
            for (const Done &d : done)
                d(outcome);
            if (outcome)
                return;
            // A watcher may add another while it is told.
            const auto watchers = m_watchers;
            for (const auto &[context, watcher] : watchers) {
                if (context)
                    watcher(UnsavedFile{path, outcome.error()});
            }
        },
        Qt::QueuedConnection);
}

} // namespace tavro::records
