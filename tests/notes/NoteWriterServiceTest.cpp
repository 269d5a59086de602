/*
 * Exercises NoteWriterService against a temporary home folder with a fixed date and time, so that
 * file names can be checked exactly. A saved note goes from title to slug to dated file name, with
 * a heading, a saved-on line and the body as its content; listing turns file names back into
 * titles, and reading takes one of the listed summaries. Failures come back as FileSystemError
 * values, and the tests check the kind, the path and what is left on disk.
 */
#include "services/NoteWriterService.h"

#include "support/Files.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

using test::readFile;
using test::writeFile;

class NoteWriterServiceTest : public ::testing::Test {
protected:
    // Members are initialised in the order declared, and notes calls home.filePath, so home has to
    // stay first.
    test::TempHome home;
    NoteWriterService service;
    const QString notes = home.filePath(u"Documents/Tavro Agent/Notes"_s);
    // Local time makes the expected 184700 in file names hold in whatever time zone the tests run.
    const QDateTime moment{QDate(2026, 12, 14), QTime(18, 47, 0), Qt::LocalTime};
};

TEST_F(NoteWriterServiceTest, DefaultFolderIsUnderDocumentsAndMadeOnlyWhenNeeded)
{
    EXPECT_EQ(service.rootDirectory(), notes);
    EXPECT_FALSE(QFileInfo::exists(notes));
    EXPECT_EQ(service.ensureNotesDirectory().value(), notes);
    EXPECT_TRUE(QFileInfo(notes).isDir());

    NoteWriterService given(std::optional<QString>(home.filePath(u"elsewhere"_s)));
    EXPECT_EQ(given.rootDirectory(), home.filePath(u"elsewhere"_s));
}

TEST_F(NoteWriterServiceTest, SavesANoteFile)
{
    const auto saved = service.save(u"Tavro Agent Answer"_s, u"\n  The body.\n\n"_s, moment);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->directory, notes);
    EXPECT_EQ(saved->file, notes + u"/2026-12-14-184700-tavro-agent-answer.md"_s);

    const QString content = QString::fromUtf8(readFile(saved->file));
    EXPECT_TRUE(content.startsWith(u"# Tavro Agent Answer\n\nSaved from Tavro Agent on "_s)) << content.toStdString();
    EXPECT_TRUE(content.endsWith(u".\n\n---\n\nThe body."_s)) << content.toStdString();
    EXPECT_FALSE(readFile(saved->file).startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(content.contains(u"2026"_s));
    EXPECT_EQ(QDir(notes).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

TEST_F(NoteWriterServiceTest, SameSecondAndTitleNeverOverwrites)
{
    // All three saves want the same name; the first gets it plain and the later ones count on from
    // -2.
    const auto first = service.save(u"Plan"_s, u"one"_s, moment);
    const auto second = service.save(u"Plan"_s, u"two"_s, moment);
    const auto third = service.save(u"Plan"_s, u"three"_s, moment);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(QFileInfo(first->file).fileName(), u"2026-12-14-184700-plan.md"_s);
    EXPECT_EQ(QFileInfo(second->file).fileName(), u"2026-12-14-184700-plan-2.md"_s);
    EXPECT_EQ(QFileInfo(third->file).fileName(), u"2026-12-14-184700-plan-3.md"_s);
    EXPECT_TRUE(readFile(first->file).endsWith("one"));
    EXPECT_TRUE(readFile(second->file).endsWith("two"));
    EXPECT_TRUE(readFile(third->file).endsWith("three"));
}

TEST_F(NoteWriterServiceTest, BlankTitleAndBlankBody)
{
    const auto untitled = service.save(u"  \n "_s, u"body"_s, moment);
    ASSERT_TRUE(untitled.has_value());
    EXPECT_EQ(QFileInfo(untitled->file).fileName(), u"2026-12-14-184700-tavro-agent-note.md"_s);
    EXPECT_TRUE(readFile(untitled->file).startsWith("# Tavro Agent Note\n\n"));

    // With the folder gone, the last check can show that a blank body is refused before any folder
    // is made.
    QDir(notes).removeRecursively();
    const auto empty = service.save(u"Title"_s, u" \n\t"_s, moment);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), FileSystemError::of(FileSystemError::Kind::fileWriteUnknown));
    EXPECT_FALSE(QFileInfo::exists(notes));
}

TEST_F(NoteWriterServiceTest, FolderThatCannotBeMadeFailsEverywhere)
{
    // Just the parent is made, so a plain file can take the folder's own path and block its
    // creation.
    QDir().mkpath(home.filePath(u"Documents/Tavro Agent"_s));
    writeFile(notes, "a file where the folder should be");
    EXPECT_FALSE(service.ensureNotesDirectory().has_value());
    EXPECT_FALSE(service.save(u"t"_s, u"b"_s, moment).has_value());
    const auto listed = service.listNotes(8);
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().path, notes);
}

TEST_F(NoteWriterServiceTest, AFailedWriteNamesTheNoteAndTheSystemsReason)
{
    ASSERT_TRUE(service.ensureNotesDirectory());
    std::expected<SavedNoteResult, FileSystemError> saved;
    {
        // The limit lasts until the closing brace, so saved is declared outside to be checked
        // afterwards. The heading and its blank line take 13 of the 16 bytes, which leaves no room
        // for the body.
        test::FileSizeLimit full(16);
        ASSERT_TRUE(full.isActive());
        saved = service.save(u"Trip plan"_s, u"A body longer than the sixteen bytes the disk still takes."_s, moment);
    }
    ASSERT_FALSE(saved.has_value());
    const QString note = notes + u"/2026-12-14-184700-trip-plan.md"_s;
    EXPECT_EQ(saved.error(), (FileSystemError{FileSystemError::Kind::fileWriteUnknown, note, qt_error_string(EFBIG)}));
    EXPECT_EQ(saved.error().message(), u"The file \u201C"_s + note + u"\u201D couldn\u2019t be saved. (File too large)"_s);
    // Nothing is left behind, not even the hidden file it was written through.
    EXPECT_TRUE(QDir(notes).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(NoteSlugTest, FromTitles)
{
    const QString sixty = u"abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789"_s;
    // Letters are lower-cased, each run of anything but a-z and 0-9 becomes one hyphen, and
    // hyphens at the ends are dropped. The cut to 48 comes after that: 47 letters and " b" give 49
    // characters ending in "-b", and the cut leaves the hyphen as the last one.
    struct Case {
        QString title;
        QString slug;
    } cases[] = {
        {u"Tavro Agent Answer"_s, u"tavro-agent-answer"_s},
        {u"Naïve plan"_s, u"na-ve-plan"_s},
        {u"Café"_s, u"caf"_s},
        {u"--Straße & Co!--"_s, u"stra-e-co"_s},
        {u"???"_s, u"tavro-agent-note"_s},
        {sixty, sixty.left(48)},
        {QString(47, u'a') + u" b"_s, QString(47, u'a') + u"-"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NoteWriterService::slug(c.title), c.slug) << c.title.toStdString();
}

TEST(NoteTitleTest, FromFileNames)
{
    // A date and time prefix is removed just when it starts the name and has its full digits:
    // 18470 is one digit short and x2026 starts with a letter, so both keep their numbers. A name
    // with nothing after the prefix gets the default title.
    struct Case {
        QString file;
        QString title;
    } cases[] = {
        {u"/n/2026-12-14-184700-q3-plan.md"_s, u"Q3 Plan"_s},
        {u"/n/2026-12-14-184700-.md"_s, u"Tavro Agent Note"_s},
        {u"/n/meeting-NOTES.md"_s, u"Meeting Notes"_s},
        {u"/n/2026-12-14-18470-short.md"_s, u"2026 12 14 18470 Short"_s},
        {u"/n/x2026-12-14-184700-late.md"_s, u"X2026 12 14 184700 Late"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NoteWriterService::title(c.file), c.title) << c.file.toStdString();
}

TEST_F(NoteWriterServiceTest, ListsNewestFirst)
{
    EXPECT_TRUE(service.listNotes(8).value().isEmpty()); // creates the folder
    EXPECT_TRUE(QFileInfo(notes).isDir());

    const QDateTime monday(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
    // The order of writing, Monday, Wednesday, Tuesday, differs from the expected one, so a
    // listing in creation order would fail.
    writeFile(notes + u"/2026-12-14-090000-monday.md"_s, "m", monday);
    writeFile(notes + u"/wednesday.MD"_s, "w", monday.addDays(2));
    writeFile(notes + u"/tuesday.md"_s, "t", monday.addDays(1));
    // These two are dated latest, so they would head the list if the extension or the leading dot
    // were ignored.
    writeFile(notes + u"/skipped.txt"_s, "x", monday.addDays(5));
    writeFile(notes + u"/.hidden.md"_s, "x", monday.addDays(5));
    QDir(notes).mkpath(u"folder.md/inner"_s);

    const auto all = service.listNotes(8);
    ASSERT_TRUE(all.has_value());
    QStringList titles;
    for (const SavedNoteSummary &n : *all)
        titles.append(n.title);
    EXPECT_EQ(titles, (QStringList{u"Wednesday"_s, u"Tuesday"_s, u"Monday"_s}));
    EXPECT_EQ(all->at(0).file, notes + u"/wednesday.MD"_s);
    EXPECT_EQ(all->at(0).modifiedAt, monday.addDays(2));

    const auto two = service.listNotes(2);
    ASSERT_EQ(two->size(), 2);
    EXPECT_EQ(two->at(1).title, u"Tuesday"_s);
    EXPECT_NE(two->at(0), all->at(0)); // a new id in every listing
    EXPECT_TRUE(service.listNotes(-1).value().isEmpty());
}

TEST_F(NoteWriterServiceTest, ReadsANoteBack)
{
    const auto saved = service.save(u"Long"_s, QString(20000, u'z'), moment);
    ASSERT_TRUE(saved.has_value());
    const auto listed = service.listNotes(8).value();
    ASSERT_EQ(listed.size(), 1);

    const QString whole = service.read(listed[0], 100000).value();
    EXPECT_TRUE(whole.startsWith(u"# Long\n\nSaved from Tavro Agent on "_s));
    // Twelve characters are the 6 of the heading, 2 line feeds and "Save"; the note about the cut
    // is added after them.
    const QString cut = service.read(listed[0], 12).value();
    EXPECT_EQ(cut, u"# Long\n\nSave\n\n[Note was truncated for chat.]"_s);

    writeFile(listed[0].file, " \n\t ");
    const auto blank = service.read(listed[0], 100);
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(blank.error(), FileSystemError::of(FileSystemError::Kind::fileReadNoSuchFile));

    // 0xFF and 0xFE never occur in valid UTF-8, so the note must be refused, not shown with
    // replacement characters.
    writeFile(listed[0].file, "bad \xff\xfe bytes");
    const auto notUtf8 = service.read(listed[0], 100);
    ASSERT_FALSE(notUtf8.has_value());
    EXPECT_EQ(notUtf8.error().kind, FileSystemError::Kind::fileReadInapplicableStringEncoding);

    QFile::remove(listed[0].file);
    const auto gone = service.read(listed[0], 100);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind, FileSystemError::Kind::fileReadNoSuchFile);
    EXPECT_EQ(gone.error().path, listed[0].file);
    EXPECT_FALSE(gone.error().message().isEmpty());
}

} // namespace
} // namespace tavro
