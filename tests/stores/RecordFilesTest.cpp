#include "core/WriteQueue.h"
#include "platform/linux/SettingsDefaults.h"
#include "services/SafetyModeStore.h"
#include "services/LogStore.h"
#include "services/TaskHistoryStore.h"

#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/ModelHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// A small real file system mounted on a folder (where the machine lets the test mount
// one), which the test fills up and makes room on again.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString &folder)
        : m_folder(folder)
        , m_mountPoint(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        if (::mount("tmpfs", m_mountPoint.constData(), "tmpfs", 0, "size=64k,mode=0700") == 0)
            m_mounted = true;
        else
            m_reason = std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_mountPoint.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const char *reason() const { return m_reason; }

    void fill() const
    {
        const int filler = ::open(QFile::encodeName(filler_path()).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const QByteArray block(512, 'x');
        while (::write(filler, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(filler);
    }
    void makeRoom() const { ASSERT_TRUE(QFile::remove(filler_path())); }

private:
    QString filler_path() const { return m_folder + u"/filler"_s; }

    QString m_folder;
    QByteArray m_mountPoint;
    bool m_mounted = false;
    const char *m_reason = "";
};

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
    const QString folder = dir.filePath(u"TavroAgent"_s);
    const SmallFileSystem disk(folder);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.reason();

    const LocalLogEntry first = LocalLogEntry::make(u"User: hello"_s, QDateTime::currentDateTimeUtc());
    LogStore logs(folder);
    logs.save({first});
    finishWrites();
    const QByteArray before = readFile(logs.url());
    ASSERT_FALSE(before.isEmpty());
    disk.fill();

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

// With the disk full, what the user was told would be "saved as soon as the file can be
// written again" waited for the next change of the same file, and was lost at Quit.
TEST(RecordFiles, WhatAFullDiskHeldBackIsWrittenOnceThereIsRoomAndAtQuit)
{
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "room made, then Quit" : "room made, then time passes");
        std::optional<SettingsDefaults> settings;
        test::ModelHarness h;
        const SmallFileSystem disk(h.applicationFolder());
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.reason();
        // The settings file on the same small disk as the log.
        const QString settingsFile = h.applicationFolder() + u"/TavroAgent.ini"_s;
        settings.emplace(settingsFile);
        h.defaultsInUse = &*settings;
        AppModel &m = h.start();
        m.appendLog(u"User: before the disk filled"_s);
        finishWrites();
        disk.fill();

        QStringList records;
        for (int i = 1; i <= 15; ++i) {
            records.append(u"User: record %1 of 15"_s.arg(i));
            m.appendLog(records.last());
            QCoreApplication::processEvents();
        }
        m.setSafetyMode(SafetyMode::draftOnly);
        finishWrites();
        const QString log = h.logStore.url();
        ASSERT_FALSE(readFile(log).contains("record 15 of 15"));
        EXPECT_EQ(assistantTexts(m).filter(u"I could not save"_s),
                  (QStringList{unsavedText(log, qt_error_string(ENOSPC)),
                               unsavedText(settingsFile, qt_error_string(ENOSPC))}));
        // Trying again while the disk stays full changes nothing and tells nothing new.
        h.clock.advance(std::chrono::seconds(2));
        finishWrites();
        EXPECT_FALSE(readFile(log).contains("record 15 of 15"));
        EXPECT_EQ(assistantTexts(m).filter(u"I could not save"_s).size(), 2);

        disk.makeRoom();
        if (quit) {
            h.destroyModel();
        } else {
            // The next try comes after a longer wait than the first.
            h.clock.advance(std::chrono::seconds(4));
            finishWrites();
        }
        const QByteArray written = readFile(log);
        for (const QString &record : std::as_const(records))
            EXPECT_TRUE(written.contains(record.toUtf8())) << record.toStdString();
        EXPECT_EQ(loadSafetyMode(SettingsDefaults(settingsFile)), SafetyMode::draftOnly);
        EXPECT_EQ(QDir(h.applicationFolder()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{LogStore::kFileName, u"TavroAgent.ini"_s}))
            << "nothing half-written is left";
    }
}

// A write killed halfway (kill -9) left its hidden copy beside the file for good.
TEST(RecordFiles, HiddenCopiesOfInterruptedWritesGoAtStart)
{
    test::ModelHarness h;
    const QString folder = h.applicationFolder();
    const QString diagnostics = h.folders.documents() + u"/TavroAgent Diagnostics"_s;
    const QString notes = h.noteWriter.rootDirectory();
    const QStringList staged{folder + u"/.action-log.json-Ab12Cd"_s, folder + u"/.task-history.json-x9Y8z7"_s,
                             diagnostics + u"/.tavro-agent-diagnostics-2026-01-05-09-00-00.md-QwErTy"_s,
                             notes + u"/.2026-01-05-090000-groceries.md-a1b2c3"_s};
    const QStringList others{folder + u"/.hidden-file-of-the-user"_s, notes + u"/.keep-AbCdEf"_s};
    // Last written before this run started, as what a killed run left always is.
    for (const QString &path : staged + others)
        test::writeFile(path, "x", QDateTime::currentDateTime().addSecs(-3600));
    h.start();
    finishWrites();
    for (const QString &path : staged)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : others)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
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
