#include "core/WriteQueue.h"

#include "support/Files.h"

#include <QCoreApplication>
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
    std::mutex mutex;
    QStringList names;
    bool onMainThread = false;

    records::WriteQueue::Content content(const QString &name)
    {
        return [this, name] {
            const std::lock_guard lock(mutex);
            names.append(name);
            onMainThread = onMainThread || std::this_thread::get_id() == mainThread;
            return name.toUtf8();
        };
    }
    QStringList list()
    {
        const std::lock_guard lock(mutex);
        return names;
    }
    const std::thread::id mainThread = std::this_thread::get_id();
};

TEST(WriteQueue, OneWritePerFileAndTurnOffTheMainThreadInOrder)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"action-log.json"_s);
    const QString history = dir.filePath(u"task-history.json"_s);
    Made made;
    records::WriteQueue queue;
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
    queue.run([busy = release.get_future().share()] { busy.wait(); }); // a slow disk
    int heard = 0;
    const auto count = [&heard](const records::WriteQueue::Outcome &outcome) { heard += outcome ? 1 : 100; };
    queue.submit(a, made.content(u"a1"_s), count);
    QCoreApplication::processEvents();
    queue.submit(b, made.content(u"b1"_s));
    QCoreApplication::processEvents();
    queue.submit(a, made.content(u"a2"_s), count);
    QCoreApplication::processEvents();
    release.set_value();
    queue.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(made.list(), (QStringList{u"a2"_s, u"b1"_s})) << "a keeps its place before b";
    EXPECT_EQ(readFile(a), "a2");
    EXPECT_EQ(heard, 2);
}

TEST(WriteQueue, WhatWaitsIsWrittenBeforeTheQueueGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"action-log.json"_s);
    {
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
    auto gone = std::make_unique<QObject>();
    queue.watchFailures(gone.get(), [](const records::UnsavedFile &) { ADD_FAILURE() << "told after it went"; });
    gone.reset();
    std::optional<records::WriteQueue::Outcome> told;
    queue.submit(path, [] { return QByteArray("[]"); }, [&told](const auto &outcome) { told = outcome; });
    QCoreApplication::processEvents();
    queue.finish();
    QCoreApplication::processEvents();
    ASSERT_TRUE(told);
    ASSERT_FALSE(*told);
    EXPECT_EQ(told->error(), qt_error_string(ENOTDIR));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].path, path);
    EXPECT_EQ(seen[0].reason, qt_error_string(ENOTDIR));
}

} // namespace
