/*
 * Checks how the model's log and task history behave in memory and on disk: the cap and order of
 * the lines, clearing, and what happens when a write fails. Each test builds its own ModelHarness,
 * drives the model that start() brings up, then compares the model's lists with what the harness's
 * stores hold. The clearing tests call finishWrites() before they look at the outcome. Failed
 * writes are provoked by putting a file or folder of the wrong kind at the target path.
 */
#include "services/LogStore.h"
#include "services/TaskHistoryStore.h"

#include "support/Files.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

QStringList messages(const QList<LocalLogEntry> &entries)
{
    QStringList result;
    for (const LocalLogEntry &e : entries)
        result.append(e.message);
    return result;
}

// A file that cannot be opened gives an empty array, which differs from the "[]" of a cleared
// history, so a missing file cannot pass for a cleared one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts a plain file where the application folder should be, so nothing can be written in it.
void blockApplicationFolder(const test::ModelHarness &h)
{
    const QString folder = h.applicationFolder();
    // The folder has to go first, because a path that is a directory cannot be opened as a file
    // for writing.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

// Starts the model with one stored history entry that the running task updates.
TaskHistoryEntry startWithActiveEntry(test::ModelHarness &h)
{
    const TaskHistoryEntry entry = TaskHistoryEntry::planned(
        AgentTask::make(u"open files"_s, u"Open Files"_s, {}, action::OpenApp{u"Files"_s}), h.clock.now());
    // The entry is saved before start(), so the model has it in its history from the beginning;
    // the probe then marks it active, as no task really runs here.
    h.taskHistoryStore.save({entry});
    test::ModelProbe::setActiveTaskHistoryID(h.start(), entry.id);
    return entry;
}

TEST(ModelLog, KeepsTheNewest200NewestFirstInMemoryAndInTheFile)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    for (int i = 1; i <= 201; ++i)
        m.appendLog(u"Line %1"_s.arg(i));

    ASSERT_EQ(m.logs().size(), 200);
    EXPECT_EQ(m.logs().first().message, u"Line 201"_s);
    EXPECT_EQ(m.logs().last().message, u"Line 2"_s) << "the oldest line went";
    EXPECT_EQ(h.logStore.load(), m.logs()) << "the file holds the same 200, newest first";
}

TEST(ModelLog, LinesOfTheSameInstantKeepTheirOrder)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.appendLog(u"first"_s);
    m.appendLog(u"second"_s);
    ASSERT_EQ(m.logs().size(), 2);
    // Equal times are the precondition of this test. The order must then come from the sequence of
    // the calls, since sorting by time could not tell the two lines apart.
    EXPECT_EQ(m.logs()[0].createdAt, m.logs()[1].createdAt);
    EXPECT_EQ(messages(m.logs()), (QStringList{u"second"_s, u"first"_s}));
    EXPECT_EQ(messages(h.logStore.load()), (QStringList{u"second"_s, u"first"_s}));
}

TEST(ModelLog, AnUnwritableFolderKeepsTheLinesInMemory)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    blockApplicationFolder(h);
    m.appendLog(u"one"_s);
    m.appendLog(u"two"_s);
    EXPECT_EQ(messages(m.logs()), (QStringList{u"two"_s, u"one"_s}));
}

TEST(ModelLog, ClearLogsLeavesOnlyItsOwnLine)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.appendLog(u"User: hello"_s);
    m.appendLog(u"Assistant: hi"_s);

    m.clearLogs();
    test::finishWrites();
    EXPECT_EQ(messages(m.logs()), QStringList{u"Logs cleared."_s});
    EXPECT_EQ(messages(h.logStore.load()), QStringList{u"Logs cleared."_s});
}

TEST(ModelLog, ClearLogsThatCannotWriteKeepsTheLinesAndSaysWhy)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.appendLog(u"User: hello"_s);
    const QString file = h.logStore.url();
    // The file cannot be replaced while a folder stands in its place.
    QFile::remove(file);
    // The subfolder keeps the folder at the file's path from being empty, so a rename cannot
    // replace it.
    ASSERT_TRUE(QDir().mkpath(file + u"/blocked"_s));

    m.clearLogs();
    test::finishWrites();
    // The two lines are the one that could not be cleared and, above it, the new one that reports
    // the failure.
    ASSERT_EQ(m.logs().size(), 2);
    EXPECT_EQ(m.logs()[1].message, u"User: hello"_s) << "what could not be cleared stays";
    EXPECT_TRUE(m.logs()[0].message.startsWith(u"Could not clear logs: "_s + file + u": "_s))
        << m.logs()[0].message.toStdString();
    // Strictly longer than the prefix, so the reason after the path cannot be empty.
    EXPECT_GT(m.logs()[0].message.size(), (u"Could not clear logs: "_s + file + u": "_s).size()) << "with the error";
    for (const LocalLogEntry &e : m.logs())
        EXPECT_NE(e.message, u"Logs cleared."_s);
}

TEST(ModelLog, ClearTaskHistoryEmptiesTheFileAndForgetsTheActiveEntry)
{
    test::ModelHarness h;
    const TaskHistoryEntry entry = startWithActiveEntry(h);
    AppModel &m = h.model();

    m.clearTaskHistory();
    test::finishWrites();
    EXPECT_TRUE(m.taskHistory().isEmpty());
    EXPECT_FALSE(test::ModelProbe::activeTaskHistoryID(m));
    EXPECT_EQ(readFile(h.taskHistoryStore.url()).trimmed(), QByteArray("[]"));
    EXPECT_EQ(m.logs().first().message, u"Task history cleared."_s);
}

TEST(ModelLog, ClearTaskHistoryThatCannotWriteKeepsTheHistoryAndSaysWhy)
{
    test::ModelHarness h;
    const TaskHistoryEntry entry = startWithActiveEntry(h);
    AppModel &m = h.model();
    const QString file = h.taskHistoryStore.url();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file + u"/blocked"_s));

    m.clearTaskHistory();
    test::finishWrites();
    EXPECT_EQ(m.taskHistory(), QList<TaskHistoryEntry>{entry});
    EXPECT_EQ(test::ModelProbe::activeTaskHistoryID(m), entry.id) << "the running task keeps its entry";
    EXPECT_TRUE(m.logs().first().message.startsWith(u"Could not clear task history: "_s + file + u": "_s));
    EXPECT_NE(m.logs().first().message, u"Task history cleared."_s);
}

} // namespace
