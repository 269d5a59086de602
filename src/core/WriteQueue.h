#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro::records {

// A write that did not reach its file.
struct UnsavedFile {
    QString path;
    QString reason; // the system's words
};

// Writes the stores' files off the GUI thread. What is handed over for one file during a
// turn of the event loop is written once, after the turn; one worker writes the files in
// the order they were handed over, each through files::writeAtomically, and a newer
// content for a file still waiting there replaces the older. Used from the main thread.
//
// A write that fails while someone watches failures is kept: retryFailed() writes its
// content again (or a newer one handed over since), until a write of that file succeeds.
class WriteQueue {
public:
    using Content = std::function<QByteArray()>; // made on the worker
    using Outcome = std::expected<void, QString>;
    using Done = std::function<void(const Outcome &)>; // run on the main thread

    // The program's one queue.
    static WriteQueue &shared();

    WriteQueue();
    // Writes what is still waiting first.
    ~WriteQueue();
    WriteQueue(const WriteQueue &) = delete;
    WriteQueue &operator=(const WriteQueue &) = delete;

    // The file at `path` gets the bytes `content` makes. `done` runs on the main thread
    // with the outcome of the write that carried this content or a newer one.
    void submit(const QString &path, Content content, Done done = {});
    // Runs `job` on the worker after everything handed over before it.
    void run(std::function<void()> job);
    // Hands over what waits for the end of the turn and returns once all is written.
    void finish();

    // Every failed write is told to `watcher` on the main thread while `context` lives.
    void watchFailures(QObject *context, std::function<void(const UnsavedFile &)> watcher);

    // Whether a failed write waits to be written again (also while it is being retried).
    bool hasFailedWrites() const { return !m_failed.empty(); }
    // Hands the content of every failed write over again, unless a newer one for its file
    // has been handed over since (its own outcome decides).
    void retryFailed();
    // The last chance before the program ends: retries what failed, waits for every write,
    // then forgets what still failed (it has been logged).
    void retryFailedAndFinish();

private:
    struct Job {
        QString path; // empty for a plain job
        Content content;
        std::vector<Done> done;
        std::function<void()> task;
        quint64 sequence = 0; // of the content, in the order contents were handed over
    };
    struct Failed {
        QString path;
        quint64 sequence = 0;
        Content content;
    };

    void handOver();
    void enqueue(Job job);
    void work();
    void report(Job job, const Outcome &outcome);
    // Main thread: keeps or forgets the content of a write by its outcome.
    void noteOutcome(Failed written, const Outcome &outcome);
    bool hasLiveWatcher();

    // Main thread: results and hand-overs are delivered through this object.
    std::unique_ptr<QObject> m_context;
    // Main thread: what this turn has handed over, in order.
    std::vector<Job> m_turn;
    bool m_handOverPosted = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const UnsavedFile &)>>> m_watchers;
    // Main thread: the content of each file whose last write failed, in the order they
    // failed, and the sequence of the newest content handed over for each file.
    std::vector<Failed> m_failed;
    QHash<QString, quint64> m_latest;
    quint64 m_sequence = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace tavro::records
