#include "core/AtomicFile.h"
#include "core/RecordStorage.h"
#include "platform/DefaultsRecords.h"
#include "platform/linux/SettingsDefaults.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/QStringPrinter.h"
#include "support/LogCapture.h"
#include "support/MemoryDefaults.h"
#include "support/StoredLists.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string_view>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Both backends must keep the kind a value was written with.
void checkKinds(Defaults &d)
{
    EXPECT_TRUE(d.text(u"missing"_s).isAbsent());
    d.setText(u"t"_s, u"true"_s);
    d.setData(u"d"_s, "\x00\x01raw"_ba);
    d.setNumber(u"n"_s, 0.1);
    d.setBoolean(u"b"_s, false);
    EXPECT_EQ(d.text(u"t"_s).optional(), u"true"_s);
    EXPECT_EQ(d.data(u"d"_s).optional(), "\x00\x01raw"_ba);
    EXPECT_EQ(d.number(u"n"_s).optional(), 0.1);
    EXPECT_EQ(d.boolean(u"b"_s).optional(), false);
    // A text that looks like a Boolean is still a text.
    EXPECT_TRUE(d.boolean(u"t"_s).isWrongKind());
    EXPECT_TRUE(d.number(u"b"_s).isWrongKind());
    EXPECT_TRUE(d.text(u"d"_s).isWrongKind());
    // Writing another kind replaces the old value.
    d.setNumber(u"t"_s, 3);
    EXPECT_TRUE(d.text(u"t"_s).isWrongKind());
    EXPECT_EQ(d.number(u"t"_s).optional(), 3.0);
    d.remove(u"t"_s);
    EXPECT_TRUE(d.number(u"t"_s).isAbsent());
}

TEST(Defaults, MemoryDefaultsKeepKinds)
{
    test::MemoryDefaults d;
    checkKinds(d);
}

TEST(Defaults, SettingsFileKeepsKindsAcrossRestarts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"defaults.conf"_s);
    {
        SettingsDefaults d(path);
        checkKinds(d);
        d.setText(u"tavro-agent-safety-mode"_s, u"Draft only"_s);
        d.setData(u"list"_s, "[1,2]"_ba);
        // A list made where the file is written, once, whoever asks first.
        std::atomic<int> made = 0;
        d.setDataMadeLater(u"later"_s, [&made] {
            ++made;
            return "[3]"_ba;
        });
        d.sync();
        EXPECT_EQ(made, 1);
        EXPECT_EQ(d.data(u"later"_s).optional(), "[3]"_ba);
        EXPECT_EQ(made, 1);
    }
    SettingsDefaults again(path);
    EXPECT_EQ(again.data(u"later"_s).optional(), "[3]"_ba);
    EXPECT_EQ(again.text(u"tavro-agent-safety-mode"_s).optional(), u"Draft only"_s);
    EXPECT_EQ(again.data(u"list"_s).optional(), "[1,2]"_ba);
    EXPECT_EQ(again.number(u"n"_s).optional(), 0.1);
    EXPECT_EQ(again.boolean(u"b"_s).optional(), false);
}

TEST(Defaults, ASettingsFileThatCannotBeWrittenIsLogged)
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath(u"blocker"_s), "a file where the folder should be");
    const QString path = dir.filePath(u"blocker/defaults.conf"_s);
    test::LogCapture log;
    {
        SettingsDefaults d(path);
        d.setText(u"k"_s, u"v"_s);
        d.sync();
    }
    EXPECT_TRUE(log.hasWarning(u"tavro.storage"_s, {u"could not save"_s, path}));
}

// The file is written by the program itself now, so QSettings must still read every value
// as it was: escapes, quotes, a leading "@", bytes of every value, keys beyond ASCII.
TEST(Defaults, TheSettingsFileReadsBackThroughQSettings)
{
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    const QMap<QString, DefaultsValue> values{
        {u"empty"_s, u""_s},
        {u"spaces"_s, u"  both ends  "_s},
        {u"separators"_s, u"a,b;c=d"_s},
        {u"at"_s, u"@ByteArray(not bytes)"_s},
        {u"doubled-at"_s, u"@@x"_s},
        {u"escapes"_s, u"quote \" back \\ tab\t line\n return\r bell\a"_s},
        {u"nul-then-digit"_s, QString(QChar(0)) + u"1f"_s},
        {u"control-then-hex"_s, QString(QChar(1)) + u"ab"_s},
        {u"unicode"_s, u"Grüße, Καλημέρα 😀 \u200b"_s},
        {u"comment-like"_s, u"#not a comment ;nor this"_s},
        {u"section-like"_s, u"[text]"_s},
        {u"key with spaces/and a slash ключ"_s, u"v"_s},
        {u"bytes"_s, everyByte},
        {u"json"_s, "[{\"text\":\"a, b\"}]"_ba},
        {u"empty-bytes"_s, QByteArray()},
        {u"number"_s, 0.1},
        {u"huge"_s, -1.5e300},
        {u"flag"_s, true},
        {u"off"_s, false},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"defaults.conf"_s);
    test::writeFile(path, SettingsDefaults::iniContent(values));
    SettingsDefaults again(path);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        EXPECT_EQ(again.value(it.key()), *it) << it.key().toStdString();
    // QSettings itself sees each kind in its group.
    QSettings plain(path, QSettings::IniFormat);
    EXPECT_EQ(plain.value(u"text/spaces"_s).toString(), u"  both ends  "_s);
    EXPECT_EQ(plain.value(u"data/bytes"_s).toByteArray(), everyByte);
    EXPECT_EQ(plain.status(), QSettings::NoError);
}

// Qt's own writer empties a small file when the disk is full; this one keeps it whole.
TEST(Defaults, ASettingsFileOnAFullDiskKeepsWhatItHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"defaults.conf"_s);
    SettingsDefaults d(path);
    d.setText(u"tavro-agent-safety-mode"_s, u"Draft only"_s);
    d.sync();
    const QByteArray before = test::readFile(path);
    ASSERT_FALSE(before.isEmpty());
    test::LogCapture log;
    {
        test::FileSizeLimit full(16);
        ASSERT_TRUE(full.isActive());
        d.setText(u"tavro-agent-safety-mode"_s, u"Autopilot safe"_s);
        d.sync();
    }
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_TRUE(log.hasWarning(u"tavro.storage"_s, {u"could not save"_s, path, qt_error_string(EFBIG)}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"defaults.conf"_s})
        << "nothing half-written is left behind";
    // The value stays in memory and goes out with the next write.
    d.sync();
    d.setBoolean(u"b"_s, true);
    d.sync();
    EXPECT_EQ(SettingsDefaults(path).text(u"tavro-agent-safety-mode"_s).optional(), u"Autopilot safe"_s);
}

TEST(Defaults, TheSettingsFileAndItsFolderAreTheUsersAlone)
{
    test::TempHome home;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.filePath(u".config"_s));
    const QString folder = home.filePath(u".config/Tavro"_s);
    const QString file = folder + u"/TavroAgent.ini"_s;
    // As an earlier version left them.
    test::writeFile(file, "[text]\nk=v\n");
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    {
        SettingsDefaults d;
        EXPECT_EQ(d.fileName(), file);
        EXPECT_EQ(d.text(u"k"_s).optional(), u"v"_s);
        d.sync();
        EXPECT_EQ(test::fileMode(folder), 0700u);
        EXPECT_EQ(test::fileMode(file), 0600u);
    }
    // A new one is made that way.
    QDir(folder).removeRecursively();
    {
        SettingsDefaults d;
        d.setText(u"k"_s, u"w"_s);
    }
    EXPECT_EQ(test::fileMode(folder), 0700u);
    EXPECT_EQ(test::fileMode(file), 0600u);
}

// The next write would replace it with the few values set since; it is kept aside first.
TEST(Defaults, ASettingsFileThatCannotBeReadIsKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"defaults.conf"_s);
    ASSERT_TRUE(QDir().mkpath(path + u"/inside"_s));
    {
        SettingsDefaults d(path);
        EXPECT_FALSE(d.value(u"k"_s));
        d.setText(u"k"_s, u"v"_s);
    }
    ASSERT_EQ(records::unreadableFiles(path).size(), 1);
    EXPECT_TRUE(QFileInfo(records::unreadableFiles(path).first() + u"/inside"_s).isDir());
    EXPECT_EQ(SettingsDefaults(path).text(u"k"_s).optional(), u"v"_s);

    // One that reads only in part keeps what could be read, and the file as it was.
    QFile::remove(path);
    test::writeFile(path, "[text\nk=partly\n");
    EXPECT_EQ(SettingsDefaults(path).text(u"k"_s).optional(), u"partly"_s);
    EXPECT_EQ(SettingsDefaults(path).text(u"k"_s).optional(), u"partly"_s) << "written back whole";
    const QStringList kept = records::unreadableFiles(path);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(test::readFile(kept.last()), "[text\nk=partly\n");
}

struct Item {
    QString name;
    bool operator==(const Item &) const = default;
};

std::expected<Item, json::JsonError> decodeItem(const QJsonObject &o)
{
    json::ObjectReader r(o);
    Item item{r.string(u"name"_s)};
    if (!r.ok())
        return std::unexpected(r.error());
    return item;
}

QJsonObject encodeItem(const Item &i) { return QJsonObject{{u"name"_s, i.name}}; }

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(RecordStorage, RoundTripsAListUnderAKey)
{
    test::MemoryDefaults d;
    EXPECT_EQ(records::loadList<Item>(d, u"k"_s, decodeItem).status, records::LoadStatus::absent);
    records::saveList<Item>(d, u"k"_s, {Item{u"a"_s}, Item{u"b"_s}}, encodeItem);
    const auto loaded = records::loadList<Item>(d, u"k"_s, decodeItem);
    EXPECT_TRUE(loaded.isLoaded());
    EXPECT_EQ(loaded.items, (QList<Item>{Item{u"a"_s}, Item{u"b"_s}}));
    EXPECT_TRUE(test::keptAside(d, u"k"_s).isEmpty());
}

TEST(RecordStorage, UnreadableValuesAreKeptAside)
{
    struct Case {
        const char *what;
        DefaultsValue stored;
    };
    const Case cases[] = {
        {"not JSON", DefaultsValue("[{\"name\":"_ba)},
        {"one bad record", DefaultsValue("[{\"name\":\"a\"},{\"name\":3}]"_ba)},
        {"not a list", DefaultsValue("{\"name\":\"a\"}"_ba)},
        {"wrong kind", DefaultsValue(u"[]"_s)},
    };
    for (const Case &c : cases) {
        test::MemoryDefaults d;
        d.setValue(u"k"_s, c.stored);
        const auto loaded = records::loadList<Item>(d, u"k"_s, decodeItem);
        EXPECT_EQ(loaded.status, records::LoadStatus::unreadable) << c.what;
        EXPECT_TRUE(loaded.items.isEmpty()) << c.what;
        EXPECT_EQ(test::keptAside(d, u"k"_s), QList<DefaultsValue>{c.stored}) << c.what;
    }
    // Each unreadable value is kept under a name of its own, as files are.
    test::MemoryDefaults d;
    d.setData(u"k"_s, "old junk"_ba);
    records::loadList<Item>(d, u"k"_s, decodeItem);
    d.setData(u"k"_s, "new junk"_ba);
    records::loadList<Item>(d, u"k"_s, decodeItem);
    // The same value read again is not kept again.
    records::loadList<Item>(d, u"k"_s, decodeItem);
    records::loadList<Item>(d, u"k"_s, decodeItem);
    // (named key + "-unreadable-" + yyyy-MM-dd-HHmmss, and "-2" within the same second)
    EXPECT_EQ(test::keptAside(d, u"k"_s), (QList<DefaultsValue>{"old junk"_ba, "new junk"_ba}));
    EXPECT_EQ(records::unreadableKey(u"k"_s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
              u"k-unreadable-2026-03-04-050607"_s);
}

TEST(RecordStorage, FilesAreWrittenWholeAndUnreadableFilesRenamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sub/task-history.json"_s);
    EXPECT_EQ(records::loadListFile<Item>(path, decodeItem).status, records::LoadStatus::absent);
    ASSERT_TRUE(files::writeAtomically(path, json::toBytes(json::encodeList<Item>({Item{u"x"_s}}, encodeItem))));
    EXPECT_EQ(records::loadListFile<Item>(path, decodeItem).items, QList<Item>{Item{u"x"_s}});

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[{\"name\": 1}]");
    f.close();
    EXPECT_EQ(records::loadListFile<Item>(path, decodeItem).status, records::LoadStatus::unreadable);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(records::unreadableFiles(path).size(), 1);
    EXPECT_EQ(readAll(records::unreadableFiles(path).first()), "[{\"name\": 1}]"_ba);

    // A second unreadable file is kept beside the first, not over it.
    ASSERT_TRUE(files::writeAtomically(path, "not json"));
    EXPECT_EQ(records::loadListFile<Item>(path, decodeItem).status, records::LoadStatus::unreadable);
    const QStringList kept = records::unreadableFiles(path);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(readAll(kept[0]), "[{\"name\": 1}]"_ba);
    EXPECT_EQ(readAll(kept[1]), "not json"_ba);
    EXPECT_TRUE(QFileInfo(kept[1]).fileName().startsWith(u"task-history.json.unreadable-"_s));
}

// A store file that is there but cannot be read is kept aside like an unreadable one,
// so the next save starts a new file instead of replacing the records.
TEST(RecordStorage, AFileThatCannotBeReadIsKeptAsideNotOverwritten)
{
    struct Case {
        const char *what;
        std::function<bool(const QString &)> make;
        std::function<void(const QString &)> check; // on what was kept aside
    };
    const Case cases[] = {
        {"a folder in its place",
         [](const QString &path) { return QDir().mkpath(path + u"/inside"_s); },
         [](const QString &kept) { EXPECT_TRUE(QFileInfo(kept + u"/inside"_s).isDir()); }},
        // Nothing can open a socket as a file, whoever runs the test.
        {"a socket in its place",
         [](const QString &path) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray name = QFile::encodeName(path);
             if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
                 return false;
             std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
             const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
             ::close(fd);
             return bound;
         },
         [](const QString &kept) { EXPECT_TRUE(QFileInfo(kept).exists()); }},
        {"a file without read access",
         [](const QString &path) {
             return files::writeAtomically(path, "[{\"name\":\"kept\"}]").has_value()
                    && QFile::setPermissions(path, QFile::WriteOwner);
         },
         [](const QString &kept) {
             QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner);
             EXPECT_EQ(readAll(kept), "[{\"name\":\"kept\"}]"_ba);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string_view(c.what) == "a file without read access" && ::geteuid() == 0)
            continue; // access rights do not bind the superuser
        QTemporaryDir dir;
        const QString path = dir.filePath(u"action-log.json"_s);
        ASSERT_TRUE(c.make(path));
        EXPECT_EQ(records::loadListFile<Item>(path, decodeItem).status, records::LoadStatus::unreadable);
        const QStringList kept = records::unreadableFiles(path);
        ASSERT_EQ(kept.size(), 1);
        c.check(kept.first());
        // The next save writes a new file, which reads back.
        ASSERT_TRUE(files::writeAtomically(path, json::toBytes(json::encodeList<Item>({Item{u"new"_s}}, encodeItem))));
        EXPECT_EQ(records::loadListFile<Item>(path, decodeItem).items, QList<Item>{Item{u"new"_s}});
        EXPECT_EQ(records::unreadableFiles(path), kept);
    }
}

TEST(RecordStorage, AnUnreadableFileThatCannotBeMovedAsideIsLogged)
{
    QTemporaryDir dir;
    // The name it would be kept under is too long for the file system, so the move fails
    // (a permission would not stop the tests, which may run as root).
    const QString path = dir.filePath(QString(240, u'l') + u".json"_s);
    test::writeFile(path, "[{");
    test::LogCapture log;
    EXPECT_EQ(records::loadListFile<Item>(path, decodeItem).status, records::LoadStatus::unreadable);
    EXPECT_TRUE(log.hasWarning(u"tavro.storage"_s, {u"could not keep aside"_s, path}));
}

TEST(RecordStorage, AWriteReportsAFolderItCannotMake)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(files::writeAtomically(dir.filePath(u"file/inside.json"_s), "[]"));
}

} // namespace
