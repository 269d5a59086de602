/*
 * Checks a queue that makes and writes file contents away from the thread that submits them.
 * Submitted content waits until the turn of the event loop ends, so the tests call processEvents()
 * to let it go, finish() to wait for the worker, and processEvents() again where a callback must
 * hear the outcome. Much of what is checked lies between those steps: which content replaces
 * which, who hears of it, and what is kept after a failure. Failures are produced by putting a
 * plain file where a folder is needed.
 */
#include "core/WriteQueue.h"

#include "support/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::readFile;
using test::writeFile;

// Records which contents the worker made, in order, and on which thread.
struct Made {
    // Guards the names and the flag, which the worker changes while the test's thread may be
    // calling list().
    std::mutex mutex;
    QStringList names;
    bool onMainThread = false;

    // The name is recorded when the returned function runs, not when it is created, so replaced
    // contents leave no trace in the list. The function holds a pointer to this object, which must
    // therefore outlive the queue; the tests declare it first for that reason.
    records::WriteQueue::Content content(const QString &name)
    {
        return [this, name] {
            const std::lock_guard lock(mutex);
            names.append(name);
            // Once true it stays true, so a single content made on the wrong thread shows even if
            // later ones were made on the right one.
            onMainThread = onMainThread || std::this_thread::get_id() == mainThread;
            return name.toUtf8();
        };
    }
    QStringList list()
    {
        const std::lock_guard lock(mutex);
        return names;
    }
    // Taken at construction, so the object has to be created on the thread that submits.
    const std::thread::id mainThread = std::this_thread::get_id();
};

TEST(WriteQueue, OneWritePerFileAndTurnOffTheMainThreadInOrder)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"action-log.json"_s);
    const QString history = dir.filePath(u"task-history.json"_s);
    Made made;
    records::WriteQueue queue;
    // The log is submitted 101 times and the history once, yet two contents are made in the end.
    // The log comes first because its first submission took the place that "log last" inherits.
    for (int i = 1; i <= 100; ++i)
        queue.submit(log, made.content(u"log "_s + QString::number(i)));
    queue.submit(history, made.content(u"history"_s));
    queue.submit(log, made.content(u"log last"_s));
    EXPECT_TRUE(made.list().isEmpty()) << "nothing is written before the turn ends";

    QCoreApplication::processEvents();
    queue.finish();
    EXPECT_EQ(made.list(), (QStringList{u"log last"_s, u"history"_s}));
    EXPECT_FALSE(made.onMainThread);
    EXPECT_EQ(readFile(log), "log last");
    EXPECT_EQ(readFile(history), "history");
}

TEST(WriteQueue, ANewerContentReplacesOneStillWaitingAndBothHearTheOutcome)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(u"a.json"_s);
    const QString b = dir.filePath(u"b.json"_s);
    Made made;
    records::WriteQueue queue;
    std::promise<void> release;
    // Keeps the worker busy until the promise is fulfilled, so that a1 and b1 are still waiting
    // when a2 arrives.
    queue.run([busy = release.get_future().share()] { busy.wait(); }); // a slow disk
    int heard = 0;
    // A success adds 1 and a failure 100, so a total of 2 can only mean two successes.
    const auto count = [&heard](const records::WriteQueue::Outcome &outcome) { heard += outcome ? 1 : 100; };
    queue.submit(a, made.content(u"a1"_s), count);
    // Ending the turn after each submission shows that replacement also works across turns, not
    // just within one.
    QCoreApplication::processEvents();
    queue.submit(b, made.content(u"b1"_s));
    QCoreApplication::processEvents();
    queue.submit(a, made.content(u"a2"_s), count);
    QCoreApplication::processEvents();
    // Has to come before finish(), which would otherwise wait for a task that never ends.
    release.set_value();
    queue.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(made.list(), (QStringList{u"a2"_s, u"b1"_s})) << "a keeps its place before b";
    EXPECT_EQ(readFile(a), "a2");
    // The content a1 was never made, but its callback still hears the outcome of a2: 1 + 1 = 2.
    EXPECT_EQ(heard, 2);
}

TEST(WriteQueue, WhatWaitsIsWrittenBeforeTheQueueGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"action-log.json"_s);
    {
        // No turn ends and finish() is not called here, so the write depends on the queue's
        // destruction alone.
        records::WriteQueue queue;
        queue.submit(path, [] { return QByteArray("[\"Quit\"]"); });
    }
    EXPECT_EQ(readFile(path), "[\"Quit\"]");
}

TEST(WriteQueue, AFailureReachesTheCallerAndEveryWatcherStillThere)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"blocker"_s), "a file where the folder should be");
    const QString path = dir.filePath(u"blocker/action-log.json"_s);
    records::WriteQueue queue;
    QList<records::UnsavedFile> seen;
    QObject watcher;
    queue.watchFailures(&watcher, [&seen](const records::UnsavedFile &u) { seen.append(u); });
    // This watcher is destroyed before the write fails, so its callback must stay silent while the
    // other one is told.
    auto gone = std::make_unique<QObject>();
    queue.watchFailures(gone.get(), [](const records::UnsavedFile &) { ADD_FAILURE() << "told after it went"; });
    gone.reset();
    std::optional<records::WriteQueue::Outcome> told;
    queue.submit(path, [] { return QByteArray("[]"); }, [&told](const auto &outcome) { told = outcome; });
    QCoreApplication::processEvents();
    queue.finish();
    QCoreApplication::processEvents();
    // Two different questions: whether the callback ran at all, then whether the outcome it got
    // was a failure. Both stop the test, because the lines after them read through the value.
    ASSERT_TRUE(told);
    ASSERT_FALSE(*told);
    EXPECT_EQ(told->error(), qt_error_string(ENOTDIR));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].path, path);
    EXPECT_EQ(seen[0].reason, qt_error_string(ENOTDIR));
}

} // namespace

namespace {

// A file where the folder of `path` should be, so its writes fail until it goes.
struct BlockedFolder {
    explicit BlockedFolder(const QString &folder)
        : folder(folder)
    {
        writeFile(folder, "a file where the folder should be");
    }
    // A failed ASSERT leaves only this function: the test is marked as failed, but its caller
    // carries on.
    void unblock() const { ASSERT_TRUE(QFile::remove(folder)); }
    QString folder;
};

} // namespace

// A failed write used to wait for the next change of its file, which may never come.
TEST(WriteQueue, AFailedWriteIsKeptWhileWatchedAndWrittenWhenRetried)
{
    QTemporaryDir dir;
    const BlockedFolder blocked(dir.filePath(u"app"_s));
    const QString path = dir.filePath(u"app/action-log.json"_s);
    records::WriteQueue queue;
    QObject watcher;
    int failures = 0;
    queue.watchFailures(&watcher, [&failures](const records::UnsavedFile &) { ++failures; });
    queue.submit(path, [] { return QByteArray("[\"kept\"]"); });
    test::finishWrites(queue);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(queue.hasFailedWrites());

    // The folder is still blocked, so the kept write fails again, the watcher is told a second
    // time and the write stays kept.
    queue.retryFailed();
    test::finishWrites(queue);
    EXPECT_EQ(failures, 2) << "still no room";
    EXPECT_TRUE(queue.hasFailedWrites());

    // This leaves no folder at all, so the retry must also create it. The content is not submitted
    // again; it comes from what the queue kept.
    blocked.unblock();
    queue.retryFailed();
    test::finishWrites(queue);
    EXPECT_EQ(readFile(path), "[\"kept\"]");
    EXPECT_FALSE(queue.hasFailedWrites());
    EXPECT_EQ(failures, 2);
}

TEST(WriteQueue, ARetryNeverGoesOverNewerContent)
{
    QTemporaryDir dir;
    records::WriteQueue queue;
    QObject watcher;
    queue.watchFailures(&watcher, [](const records::UnsavedFile &) {});
    // Newer content still waiting when the retry comes; and newer content already written
    // whose outcome has not come back yet.
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "newer content written" : "newer content waiting");
        // Each round has a folder of its own, so the second does not find the file written by the
        // first.
        const QString folder = dir.filePath(written ? u"a"_s : u"b"_s);
        const BlockedFolder blocked(folder);
        const QString path = folder + u"/action-log.json"_s;
        queue.submit(path, [] { return QByteArray("old"); });
        test::finishWrites(queue);
        ASSERT_TRUE(queue.hasFailedWrites());
        blocked.unblock();
        queue.submit(path, [] { return QByteArray("newer"); });
        // The worker has written the newer content, but no events are processed after finish(), so
        // the retry comes before the queue has heard of that success.
        if (written) {
            QCoreApplication::processEvents();
            queue.finish();
        }
        queue.retryFailed();
        test::finishWrites(queue);
        EXPECT_EQ(readFile(path), "newer");
        EXPECT_FALSE(queue.hasFailedWrites());
    }
}

TEST(WriteQueue, WhatNoOneWasToldOfIsNotKeptAndTheLastTryForgetsTheRest)
{
    QTemporaryDir dir;
    const BlockedFolder blocked(dir.filePath(u"app"_s));
    const QString path = dir.filePath(u"app/action-log.json"_s);
    records::WriteQueue queue;
    queue.submit(path, [] { return QByteArray("[]"); });
    test::finishWrites(queue);
    EXPECT_FALSE(queue.hasFailedWrites()) << "no watcher";

    QObject watcher;
    queue.watchFailures(&watcher, [](const records::UnsavedFile &) {});
    queue.submit(path, [] { return QByteArray("[1]"); });
    test::finishWrites(queue);
    ASSERT_TRUE(queue.hasFailedWrites());
    // The folder is still blocked, so this last try fails too, and the watched write is dropped
    // instead of kept.
    queue.retryFailedAndFinish();
    EXPECT_FALSE(queue.hasFailedWrites()) << "the program ends: what still fails has been logged";
    blocked.unblock();
    // The path is free now, so a write still kept would succeed and create the file; its absence
    // shows that nothing was left to retry.
    queue.retryFailed();
    test::finishWrites(queue);
    EXPECT_FALSE(QFileInfo::exists(path));
}
