/*
 * Exercises whole-file writes, staged copies and owner-only modes against a real temporary folder.
 * A test builds an awkward state, such as a size limit, a link or a file where a folder belongs,
 * then calls into files:: and reads back contents, modes or the folder listing. leaveStagedCopy
 * imitates a killed write, giving the removal test something to find. The last test goes one layer
 * up, through XdgLoginItem, to see the system's error text arrive in the message.
 */
#include "core/AtomicFile.h"
#include "platform/linux/XdgLoginItem.h"

#include "support/FileSizeLimit.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::fileMode;
using test::readFile;
using test::writeFile;

// Staged copies start with a dot, so without QDir::Hidden a leftover would go unseen. entryList
// sorts by name, which lets callers compare with a fixed list.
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
        // The new text is 7 bytes against a limit of 4, so it cannot be written whole. Were the
        // limit not in force, the checks below would say nothing about failure.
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
    // A rename cannot put a file over a folder. The folder inside makes it non-empty, so its
    // survival shows that nothing was cleared to make room.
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
    // Renaming onto the link's own path would swap the link for a plain file and leave the old
    // text in dotfiles, so both the link and its target are checked.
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
    // False means the name is taken. The refusal leaves the staged copy usable, so the same object
    // can be placed as note-2.md next.
    EXPECT_EQ(staged->placeNew(taken), false);
    EXPECT_EQ(readFile(taken), "first");
    EXPECT_EQ(staged->placeNew(dir.filePath(u"note-2.md"_s)), true);
    EXPECT_EQ(readFile(dir.filePath(u"note-2.md"_s)), "second");

    // Dropped unplaced, it goes.
    { auto unplaced = files::StagedFile::write(taken, "third"); }
    // A leftover staged copy would show up here as a third entry. In name order '-' comes before
    // '.', hence note-2.md first.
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
    // Modes are set by hand so that the starting point does not depend on the umask.
    for (const QString &path : {folder, folder + u"/kept"_s})
        ::chmod(QFile::encodeName(path).constData(), 0755);
    for (const QString &path : {folder + u"/action-log.json"_s, folder + u"/kept/task-history.json.unreadable-2026-01-01-000000"_s, outside})
        ::chmod(QFile::encodeName(path).constData(), 0644);

    files::makePrivate(folder);
    EXPECT_EQ(fileMode(folder), 0700u);
    EXPECT_EQ(fileMode(folder + u"/kept"_s), 0700u);
    EXPECT_EQ(fileMode(folder + u"/action-log.json"_s), 0600u);
    EXPECT_EQ(fileMode(folder + u"/kept/task-history.json.unreadable-2026-01-01-000000"_s), 0600u);
    // chmod follows links, so a walk that changed link.txt like the other entries would have
    // turned this into 0600.
    EXPECT_EQ(fileMode(outside), 0644u);
    files::makePrivate(dir.filePath(u"missing"_s)); // nothing to do
}

// The copy a write makes before it is moved into place, as a write cut short leaves it.
QString leaveStagedCopy(const QString &target, const QByteArray &data)
{
    // mkostemp replaces the six X's in this buffer, so the same variable holds the real path
    // afterwards, for example .action-log.json- plus six characters. It makes no folders, so the
    // target's folder must exist already.
    QByteArray name = QFile::encodeName(QFileInfo(target).absolutePath() + u"/."_s + QFileInfo(target).fileName() +
                                        u"-XXXXXX"_s);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
    // What a killed run left was last written before this run started.
    const timespec before[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    // Set after the write, which would otherwise bring the modification time back to now. The
    // hour-old time marks the copy as an earlier run's; one from this run is kept, as the check on
    // `writing` shows.
    EXPECT_EQ(::utimensat(AT_FDCWD, name.constData(), before, 0), 0);
    return QFile::decodeName(name);
}

// Hidden copies of writes killed halfway stayed for good, each as big as its file.
TEST(AtomicFile, WhatInterruptedWritesLeftIsRemovedButNothingElse)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"TavroAgent"_s);
    writeFile(folder + u"/action-log.json"_s, "[]");
    // One copy for each pattern passed below; the third is matched through the wildcard.
    const QString staged[] = {leaveStagedCopy(folder + u"/action-log.json"_s, "[{\"half"),
                              leaveStagedCopy(folder + u"/task-history.json"_s, "[{"),
                              leaveStagedCopy(folder + u"/tavro-agent-diagnostics-2026-01-05-09-00-00.md"_s, "#")};
    const QString outside = dir.filePath(u"outside.json"_s);
    writeFile(outside, "not ours");
    // In order: five characters after the dash instead of six, one that is neither letter nor
    // digit, no leading dot, and a base name that is not asked for. The last two have a fitting
    // name but are a link and a folder.
    const QStringList kept{u".action-log.json-short"_s,   u".action-log.json-ABC!23"_s, u"action-log.json-AbC123"_s,
                           u".notes.txt-AbC123"_s,        u".task-history.json-lnk123"_s, u".action-log.json-dir123"_s};
    writeFile(folder + u"/.action-log.json-short"_s, "x");
    writeFile(folder + u"/.action-log.json-ABC!23"_s, "x");
    writeFile(folder + u"/action-log.json-AbC123"_s, "x");
    writeFile(folder + u"/.notes.txt-AbC123"_s, "x");
    ASSERT_TRUE(QFile::link(outside, folder + u"/.task-history.json-lnk123"_s));
    ASSERT_TRUE(QDir().mkpath(folder + u"/.action-log.json-dir123"_s));

    // A write of this run on its way on another thread (a diagnostics export) is no leftover.
    const QString writing = folder + u"/.tavro-agent-diagnostics-2026-01-05-09-00-01.md-Wr1t3s"_s;
    writeFile(writing, "# on its way");
    files::removeStagedCopies(folder, {u"action-log.json"_s, u"task-history.json"_s, u"tavro-agent-diagnostics-*.md"_s});
    EXPECT_EQ(readFile(writing), "# on its way");
    for (const QString &path : staged)
        EXPECT_FALSE(QFileInfo(path).exists()) << path.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo(folder + u"/"_s + name).exists() || QFileInfo(folder + u"/"_s + name).isSymLink())
            << name.toStdString();
    EXPECT_EQ(readFile(outside), "not ours");
    EXPECT_EQ(readFile(folder + u"/action-log.json"_s), "[]");

    // A folder that is a link is not looked into.
    const QString linked = dir.filePath(u"linked"_s);
    ASSERT_TRUE(QFile::link(folder, linked));
    const QString again = leaveStagedCopy(folder + u"/action-log.json"_s, "[");
    // The copy is old and its name fits, so the link in place of the folder is what keeps it.
    files::removeStagedCopies(linked, {u"action-log.json"_s});
    EXPECT_TRUE(QFileInfo::exists(again));
    files::removeStagedCopies(dir.filePath(u"missing"_s), {u"*"_s}); // nothing to do
}

// A folder that could not be made used to be reported without the system's reason.
TEST(AtomicFile, AFolderThatCannotBeMadeKeepsTheSystemsReason)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"blocked"_s), "a file where the folder should be");
    const QString folder = dir.filePath(u"blocked/autostart"_s);
    EXPECT_EQ(files::makePrivateFolder(folder).error(), qt_error_string(ENOTDIR));
    XdgLoginItem item(QCoreApplication::applicationFilePath(), folder);
    const auto registered = item.registerItem();
    ASSERT_FALSE(registered);
    // The whole message is compared: the folder in curly quotes, then the text for ENOTDIR.
    EXPECT_EQ(registered.error().message(),
              u"The folder \u201C"_s + folder + u"\u201D could not be created: "_s + qt_error_string(ENOTDIR) + u"."_s);
}

} // namespace
