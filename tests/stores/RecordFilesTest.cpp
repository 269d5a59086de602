#include "core/WriteQueue.h"
#include "services/LogStore.h"
#include "services/TaskHistoryStore.h"

#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/ModelHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::fileMode;
using test::finishWrites;
using test::readFile;

QStringList assistantTexts(const AppModel &m)
{
    QStringList texts;
    for (const ChatMessage &message : m.messages()) {
        if (message.role == ChatMessage::Role::assistant)
            texts.append(message.content);
    }
    return texts;
}

QString unsavedText(const QString &path, const QString &reason)
{
    return u"I could not save \u201C"_s + path + u"\u201D: "_s + reason +
           u". What changed is kept while Tavro Agent runs and saved as soon as the file can be written again; "
           u"until then it would be lost when the app quits."_s;
}

// On a full disk a small save used to report success and leave an empty file.
TEST(RecordFiles, AFullDiskKeepsEveryLineAndTellsTheUserOnce)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.appendLog(u"User: the first line"_s);
    finishWrites();
    const QString log = h.logStore.url();
    const QByteArray before = readFile(log);
    ASSERT_TRUE(before.contains("the first line"));
    {
        test::FileSizeLimit full(16);
        ASSERT_TRUE(full.isActive());
        m.appendLog(u"User: lost on a full disk?"_s);
        finishWrites();
        m.appendLog(u"User: and again"_s);
        finishWrites();
    }
    EXPECT_EQ(readFile(log), before) << "the old file stays whole";
    EXPECT_EQ(assistantTexts(m).filter(u"I could not save"_s),
              QStringList{unsavedText(log, qt_error_string(EFBIG))});
    EXPECT_EQ(QDir(h.applicationFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{LogStore::kFileName});

    // Once there is room again, the next line writes everything kept meanwhile.
    m.appendLog(u"User: room again"_s);
    finishWrites();
    EXPECT_EQ(h.logStore.load(), m.logs());
    EXPECT_TRUE(readFile(log).contains("lost on a full disk?"));
}

// Each change used to rewrite and sync its whole file on the GUI thread at once.
TEST(RecordFiles, WhatATurnChangesIsWrittenOnceAfterTheTurn)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.appendLog(u"User: before"_s);
    finishWrites();
    const QString log = h.logStore.url();
    const QByteArray before = readFile(log);
    for (int i = 0; i < 50; ++i)
        m.appendLog(u"User: line %1"_s.arg(i));
    EXPECT_EQ(readFile(log), before) << "nothing is written while the turn runs";
    QCoreApplication::processEvents();
    records::WriteQueue::shared().finish();
    EXPECT_EQ(h.logStore.load(), m.logs());
}

TEST(RecordFiles, EachFileAndReasonIsToldOnce)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    // A file where the application folder should be: neither store can write.
    const QString folder = h.applicationFolder();
    QDir(folder).removeRecursively();
    test::writeFile(folder, "blocker");
    m.submitUserText(u"open files"_s, {});
    for (int i = 0; i < 3; ++i)
        m.appendLog(u"line %1"_s.arg(i));
    finishWrites();
    const QString reason = qt_error_string(ENOTDIR);
    EXPECT_EQ(assistantTexts(m).filter(u"I could not save"_s),
              (QStringList{unsavedText(h.logStore.url(), reason), unsavedText(h.taskHistoryStore.url(), reason)}));
}

// Nothing half-written, on a real small file system that is full (where the machine lets
// the test mount one).
TEST(RecordFiles, ASmallSaveOnARealFullFileSystemKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

    const QString folder = dir.filePath(u"TavroAgent"_s);
    const LocalLogEntry first = LocalLogEntry::make(u"User: hello"_s, QDateTime::currentDateTimeUtc());
    LogStore logs(folder);
    logs.save({first});
    finishWrites();
    const QByteArray before = readFile(logs.url());
    ASSERT_FALSE(before.isEmpty());

    const int filler = ::open(QFile::encodeName(dir.filePath(u"filler"_s)).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(filler, 0);
    const QByteArray block(4096, 'x');
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(filler);

    std::optional<ListFile::Outcome> outcome;
    logs.save({LocalLogEntry::make(u"User: a few more bytes"_s, QDateTime::currentDateTimeUtc()), first},
              [&outcome](const ListFile::Outcome &o) { outcome = o; });
    finishWrites();
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), qt_error_string(ENOSPC));
    EXPECT_EQ(readFile(logs.url()), before);
    EXPECT_EQ(logs.load(), QList<LocalLogEntry>{first});
}

TEST(RecordFiles, StoreFilesAreTheUsersAloneAndOldOnesAreTightenedAtStart)
{
    test::ModelHarness h;
    const QString folder = h.applicationFolder();
    const QString diagnostics = h.folders.documents() + u"/TavroAgent Diagnostics"_s;
    const QStringList planted{folder + u"/action-log.json"_s, folder + u"/task-history.json.unreadable-2026-01-01-000000"_s,
                              diagnostics + u"/tavro-agent-diagnostics-2026-01-01-00-00-00.md"_s};
    test::writeFile(planted[0], "[]");
    test::writeFile(planted[1], "[{");
    test::writeFile(planted[2], "# Tavro Agent Diagnostics");
    for (const QString &path : {folder, diagnostics})
        ::chmod(QFile::encodeName(path).constData(), 0755);
    for (const QString &path : planted)
        ::chmod(QFile::encodeName(path).constData(), 0644);

    AppModel &m = h.start();
    m.appendLog(u"User: hello"_s);
    finishWrites();
    EXPECT_EQ(fileMode(folder), 0700u);
    EXPECT_EQ(fileMode(diagnostics), 0700u);
    for (const QString &path : planted)
        EXPECT_EQ(fileMode(path), 0600u) << path.toStdString();
    EXPECT_EQ(fileMode(h.taskHistoryStore.url()), ~0u) << "not written yet";

    // New files and folders are made so.
    QDir(folder).removeRecursively();
    m.submitUserText(u"open files"_s, {});
    finishWrites();
    EXPECT_EQ(fileMode(folder), 0700u);
    EXPECT_EQ(fileMode(h.logStore.url()), 0600u);
    EXPECT_EQ(fileMode(h.taskHistoryStore.url()), 0600u);
}

} // namespace
