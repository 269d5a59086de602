/*
 * Puts settings files on a real disk and opens them again to check what SettingsDefaults makes of
 * them. One test sends awkward texts, keys and bytes through one object and reads them back
 * through another on the same path. The next plants damaged files, starts the model on them and
 * expects a notice, a safety mode that asks, and the damaged bytes kept beside a new file. The
 * last plants a leftover temporary copy and checks that it goes while files with similar names
 * stay. Inner blocks end one object's life before the next one opens the path.
 */
#include "core/RecordStorage.h"
#include "pipeline/TaskProbe.h"
#include "platform/linux/SettingsDefaults.h"
#include "services/SafetyModeStore.h"
#include "support/Files.h"
#include "support/ModelHarness.h"
#include "support/SeededRandom.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Compared with chat messages by whole-text equality, so a change of wording in the program has to
// be made here too.
const QString kUnreadableNotice = u"I could not read your saved settings, so I will ask before every action until you "
                                  "choose a safety mode on the Safety tab."_s;

// Turns a text into its UTF-16 units in hexadecimal, so that a failed comparison shows characters
// which would otherwise be invisible. A line feed, a byte-order mark and "x" give "a feff 78". A
// null and an empty string both give an empty result, so the comparison does not tell them apart.
QString units(const QString &text)
{
    QStringList out;
    for (const QChar c : text)
        out.append(QString::number(c.unicode(), 16));
    return out.join(u' ');
}

// Every text goes into the file and comes back the same, read by a new reader as the next
// start reads it.
TEST(SettingsFileText, AwkwardCharactersComeBackAsTheyWereWritten)
{
    const QChar bom(0xFEFF);
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"a byte-order mark after an escape", u"\n"_s + bom + u"x"_s},
        {"a byte-order mark alone", QString(bom)},
        {"a byte-order mark first", QString(bom) + u"x"_s},
        {"a byte-order mark last", u"x"_s + bom},
        {"a byte-order mark after a numeric escape", u"\u0001"_s + bom},
        {"half a surrogate pair, high", u"a"_s + QChar(0xD83D) + u"b"_s},
        {"half a surrogate pair, low", u"a"_s + QChar(0xDE00) + u"b"_s},
        {"a high half at the end", u"a"_s + QChar(0xD83D)},
        {"halves the wrong way round", QString(QChar(0xDE00)) + QChar(0xD83D)},
        {"a character beyond the first plane", u"\U0001F600 \U0001F468\u200D\U0001F469"_s},
        {"noncharacters", QString(QChar(0xFFFE)) + QChar(0xFFFF) + u"x"_s},
        {"the replacement character", u"\uFFFD"_s},
        {"NUL", QString(QChar(0)) + u"x"_s + QChar(0)},
        {"NUL before a hexadecimal digit", QString(QChar(0)) + u"7f"_s},
        {"control characters", u"\u0001\u0002\u0007\u0008\u000B\u000C\u001B\u001F"_s},
        {"a control character before hexadecimal digits", u"\u001Fabc123"_s},
        {"DEL and C1 controls", u"\u007F\u0080\u0085\u009F"_s},
        {"line breaks of every kind", u"a\nb\r\nc\rd\u2028e\u2029f"_s},
        {"tabs and spaces at the ends", u" \t x \t "_s},
        {"only spaces", u"   "_s},
        {"no-break spaces at the ends", u"\u00A0x\u00A0"_s},
        {"separators", u"a,b;c=d"_s},
        {"quotes and backslashes", u"\"q\" \\ \\\\ \\x41 \\n"_s},
        {"comment signs first", u"#x"_s},
        {"a semicolon first", u";x"_s},
        {"a group heading", u"[data]"_s},
        {"a typed value", u"@ByteArray(x)"_s},
        {"an at sign alone", u"@"_s},
        {"percent escapes", u"%41%U0041"_s},
        {"combining marks", u"e\u0301\u0301 \u0915\u094D\u0937"_s},
        {"right-to-left text and marks", u"\u05E9\u05DC\u05D5\u05DD \u200F\u202E"_s},
        {"zero-width characters", u"\u200B\u200C\u200D\u2060"_s},
        {"empty", QString()},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"TavroAgent.ini"_s);
    {
        // The block ends this object's life before the file is read, so the second object depends
        // on what reached the disk and not on values held in memory.
        SettingsDefaults file(path);
        // The position in the table is the key, "text-0" onwards, and the name serves as a label
        // for failures. The reading loop has to walk the same table in the same order.
        for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
            file.setText(u"text-%1"_s.arg(i), cases[i].text);
    }
    SettingsDefaults reread(path);
    EXPECT_TRUE(reread.isReadable());
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto back = reread.text(u"text-%1"_s.arg(i));
        // Presence is checked apart from the value, because the empty text must come back as a
        // stored value and not as a key that is absent.
        ASSERT_TRUE(back.isPresent()) << cases[i].name;
        EXPECT_EQ(units(back.value), units(cases[i].text)) << cases[i].name;
    }

    // Data keeps every byte, and a text key may hold any of those characters.
    QByteArray bytes;
    // The counter is an int because a one-byte counter would wrap after 255 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    // Doubling gives 512 bytes and places 0xFF directly before 0x00, a neighbourhood that a single
    // run from 0 to 255 does not have.
    bytes += bytes;
    {
        SettingsDefaults file(path);
        file.setData(u"every byte"_s, bytes);
        file.setText(u"key \uFEFF\u00E9\U0001F600/;=,\"#"_s, u"v"_s);
    }
    SettingsDefaults again(path);
    EXPECT_EQ(again.data(u"every byte"_s).value, bytes);
    EXPECT_EQ(again.text(u"key \uFEFF\u00E9\U0001F600/;=,\"#"_s).optional(), u"v"_s);
}

// The settings reader took NUL bytes or random bytes for a file with no settings in it and
// said nothing: the safety mode fell back to the default and the bytes were written over.
TEST(SettingsFileText, AFileThatDoesNotReadAsSettingsIsSetAsideAndAsksBeforeActions)
{
    QByteArray random;
    // A fixed seed, so that a failure can be repeated with the same input.
    test::SeededRandom next(49);
    for (int i = 0; i < 4096; ++i)
        random += char(next.below(256));
    // The third case carries a well-formed "Draft only" ahead of its NUL bytes. Were that part
    // still believed, the mode would come out as draftOnly, so expecting askBeforeActions shows
    // that the whole file is refused.
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"NUL bytes", QByteArray(4096, '\0')},
        {"random bytes", random},
        {"settings with NUL bytes inside", "[text]\ntavro-agent-safety-mode=Draft only\n" + QByteArray(64, '\0')},
        {"text that is not settings", "this is not\na settings file\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"TavroAgent.ini"_s);
        test::writeFile(path, c.content);
        // The harness outlives the settings object it points to, which is why the model is
        // destroyed inside the block below, while that object still exists.
        test::ModelHarness h;
        {
            SettingsDefaults file(path);
            h.defaultsInUse = &file;
            AppModel &m = h.start();
            EXPECT_EQ(m.safetyMode(), SafetyMode::askBeforeActions);
            EXPECT_EQ(std::ranges::count(test::chatTexts(m), kUnreadableNotice), 1);
            h.destroyModel();
        }
        const QStringList kept = records::unreadableFiles(path);
        // Stops here when nothing was set aside, since first() on an empty list is not allowed.
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(test::readFile(kept.first()), c.content) << "kept as it was";
        SettingsDefaults next(path);
        EXPECT_TRUE(next.isReadable()) << "a new file took its place";
        EXPECT_EQ(loadSafetyMode(next), SafetyMode::askBeforeActions);
    }

    // What the program itself writes reads as settings, also with what a hand may add.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"TavroAgent.ini"_s);
    // Covers a UTF-8 byte-order mark, both comment signs, blank lines, a value continued after a
    // backslash, and spaces around the equals sign. Only readability is checked, not the resulting
    // values.
    test::writeFile(path, "\xEF\xBB\xBF; a comment\n# another\n\n[text]\ntavro-agent-safety-mode=Draft \\\n only\n"
                          "[number]\nx = 2\n");
    SettingsDefaults handWritten(path);
    EXPECT_TRUE(handWritten.isReadable());
    EXPECT_TRUE(records::unreadableFiles(path).isEmpty());
}

// A write killed halfway (kill -9) left its hidden copy, as big as the file, for good.
TEST(SettingsFileText, HiddenCopiesOfInterruptedWritesGoAtStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"TavroAgent.ini"_s);
    test::writeFile(path, "[text]\nk=v\n");
    // Named as a write names its copy; the others are not the program's to remove.
    QByteArray staged = QFile::encodeName(dir.filePath(u".TavroAgent.ini-XXXXXX"_s));
    // mkostemp overwrites the six X characters in place, so from here on staged holds the real
    // name of the file.
    const int fd = ::mkostemp(staged.data(), O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Thirteen is the exact length: seven bytes for the heading with its line feed and six for
    // "k=half". The value differs from the "v" in the real file, so the two cannot be confused
    // when k is read.
    ASSERT_EQ(::write(fd, "[text]\nk=half", 13), 13);
    ::close(fd);
    // Last written before this run started, as what a killed run left always is.
    const timespec before[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    // Sets both the access time and the modification time one hour back.
    ASSERT_EQ(::utimensat(AT_FDCWD, staged.constData(), before, 0), 0);
    // Each name misses the pattern in one respect: five characters after the dash instead of six,
    // another base name, or no leading dot.
    const QStringList others{u".TavroAgent.ini-short"_s, u".other.ini-AbC123"_s, u"TavroAgent.ini-AbC123"_s};
    for (const QString &name : others)
        test::writeFile(dir.filePath(name), "not ours");
    {
        SettingsDefaults file(path);
        EXPECT_EQ(file.text(u"k"_s).optional(), u"v"_s);
        // The folder is looked at only after this call and after the object is gone, so the
        // cleanup has had its chance by then.
        file.sync();
    }
    EXPECT_FALSE(QFile::exists(QFile::decodeName(staged)));
    for (const QString &name : others)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
}

} // namespace
