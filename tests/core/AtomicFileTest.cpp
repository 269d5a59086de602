#include "core/AtomicFile.h"

#include "support/FileSizeLimit.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::fileMode;
using test::readFile;
using test::writeFile;

QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(AtomicFile, AWriteThatFailsAnywhereLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"task-history.json"_s);
    ASSERT_TRUE(files::writeAtomically(path, "[\"old\"]"));
    std::expected<void, QString> written;
    {
        // Small enough that a buffered writer would only fail in its last flush.
        test::FileSizeLimit full(4);
        ASSERT_TRUE(full.isActive());
        written = files::writeAtomically(path, "[\"new\"]");
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), qt_error_string(EFBIG));
    EXPECT_EQ(readFile(path), "[\"old\"]");
    EXPECT_EQ(everythingIn(dir.path()), QStringList{u"task-history.json"_s}) << "no half-written file stays";

    // A folder in the way, and a folder that is a file.
    writeFile(dir.filePath(u"blocker"_s), "x");
    EXPECT_EQ(files::writeAtomically(dir.filePath(u"blocker/a.json"_s), "[]").error(), qt_error_string(ENOTDIR));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"folder.json/inside"_s)));
    EXPECT_FALSE(files::writeAtomically(dir.filePath(u"folder.json"_s), "[]"));
    EXPECT_TRUE(QFileInfo(dir.filePath(u"folder.json/inside"_s)).isDir());
}

TEST(AtomicFile, FilesAreTheUsersAloneInFoldersMadeTheSameWay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"new/deeper/action-log.json"_s);
    ASSERT_TRUE(files::writeAtomically(path, "[]"));
    EXPECT_EQ(readFile(path), "[]");
    EXPECT_EQ(fileMode(path), 0600u);
    EXPECT_EQ(fileMode(dir.filePath(u"new"_s)), 0700u);
    EXPECT_EQ(fileMode(dir.filePath(u"new/deeper"_s)), 0700u);

    // A file someone could read is replaced by one only the user can.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ASSERT_TRUE(files::writeAtomically(path, "[1]"));
    EXPECT_EQ(fileMode(path), 0600u);
}

TEST(AtomicFile, AWriteGoesThroughALinkToItsFile)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(u"dotfiles/TavroAgent.conf"_s);
    writeFile(real, "old");
    const QString link = dir.filePath(u"TavroAgent.conf"_s);
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(files::writeAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), "new");
}

TEST(AtomicFile, APlacedFileNeverReplacesAnother)
{
    QTemporaryDir dir;
    const QString taken = dir.filePath(u"note.md"_s);
    writeFile(taken, "first");
    auto staged = files::StagedFile::write(taken, "second");
    ASSERT_TRUE(staged);
    EXPECT_TRUE(QFileInfo(staged->path()).fileName().startsWith(u".note.md-"_s));
    EXPECT_EQ(staged->placeNew(taken), false);
    EXPECT_EQ(readFile(taken), "first");
    EXPECT_EQ(staged->placeNew(dir.filePath(u"note-2.md"_s)), true);
    EXPECT_EQ(readFile(dir.filePath(u"note-2.md"_s)), "second");

    // Dropped unplaced, it goes.
    { auto unplaced = files::StagedFile::write(taken, "third"); }
    EXPECT_EQ(everythingIn(dir.path()), (QStringList{u"note-2.md"_s, u"note.md"_s}));
}

TEST(AtomicFile, MakingAFolderPrivateTightensWhatIsInsideButFollowsNoLink)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"TavroAgent"_s);
    const QString outside = dir.filePath(u"outside.txt"_s);
    writeFile(folder + u"/action-log.json"_s, "[]");
    writeFile(folder + u"/kept/task-history.json.unreadable-2026-01-01-000000"_s, "x");
    writeFile(outside, "not ours to change");
    ASSERT_TRUE(QFile::link(outside, folder + u"/link.txt"_s));
    for (const QString &path : {folder, folder + u"/kept"_s})
        ::chmod(QFile::encodeName(path).constData(), 0755);
    for (const QString &path : {folder + u"/action-log.json"_s, folder + u"/kept/task-history.json.unreadable-2026-01-01-000000"_s, outside})
        ::chmod(QFile::encodeName(path).constData(), 0644);

    files::makePrivate(folder);
    EXPECT_EQ(fileMode(folder), 0700u);
    EXPECT_EQ(fileMode(folder + u"/kept"_s), 0700u);
    EXPECT_EQ(fileMode(folder + u"/action-log.json"_s), 0600u);
    EXPECT_EQ(fileMode(folder + u"/kept/task-history.json.unreadable-2026-01-01-000000"_s), 0600u);
    EXPECT_EQ(fileMode(outside), 0644u);
    files::makePrivate(dir.filePath(u"missing"_s)); // nothing to do
}

} // namespace
