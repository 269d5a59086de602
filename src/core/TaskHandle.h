#pragma once

#include "core/CancelToken.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tavro {

// The handle of one cancellable job that runs on the event loop of its thread. The job is
// started with a token of its own; cancelling the handle cancels that token, and the job
// ends at its next check. Destroying the handle cancels the job.
//
// The job must be a plain function that calls a coroutine, so that everything the
// coroutine needs is copied into its frame (a capturing coroutine lambda would lose its
// captures when the function is dropped):
//
//   m_statusResetTask.start([this, delay](CancelToken t) { return resetStatusAfter(delay, t); });
class TaskHandle {
public:
    using Job = std::function<QCoro::Task<void>(CancelToken token)>;

    TaskHandle() = default;
    ~TaskHandle() { cancel(); }
    TaskHandle(const TaskHandle &) = delete;
    TaskHandle &operator=(const TaskHandle &) = delete;

    // Cancels the job that runs now, then starts `job`.
    void start(const Job &job)
    {
        cancel();
        run(job);
    }
    // Starts `job` in place of the current one without cancelling that one, which keeps
    // running to its end with its own token.
    void replace(const Job &job)
    {
        m_source.reset();
        run(job);
    }
    // Cancels the job and forgets it; does nothing without one.
    void cancel()
    {
        if (m_source) {
            std::optional<CancelSource> source = std::move(m_source);
            m_source.reset();
            source->cancel();
        }
    }
    // Whether a job was started and has not been cancelled or forgotten since. A job that
    // ended by itself still counts until the handle is cancelled or replaced.
    bool hasJob() const { return m_source.has_value(); }

private:
    void run(const Job &job)
    {
        m_source.emplace();
        // The task runs on by itself; dropping it does not end the coroutine.
        (void)job(m_source->token());
    }

    std::optional<CancelSource> m_source;
};

} // namespace tavro
