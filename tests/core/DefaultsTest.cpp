#include "core/RecordStorage.h"
#include "platform/DefaultsRecords.h"
#include "platform/linux/SettingsDefaults.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/MemoryDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string_view>

#include <sys/socket.h>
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
        d.sync();
    }
    SettingsDefaults again(path);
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
    EXPECT_TRUE(log.hasWarning(u"tavro.defaults"_s, {path}));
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
    EXPECT_TRUE(d.data(u"k-unreadable"_s).isAbsent());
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
        EXPECT_EQ(d.value(u"k-unreadable"_s), c.stored) << c.what;
    }
    // The newest unreadable value wins.
    test::MemoryDefaults d;
    d.setData(u"k"_s, "old junk"_ba);
    records::loadList<Item>(d, u"k"_s, decodeItem);
    d.setData(u"k"_s, "new junk"_ba);
    records::loadList<Item>(d, u"k"_s, decodeItem);
    EXPECT_EQ(d.data(u"k-unreadable"_s).optional(), "new junk"_ba);
}

TEST(RecordStorage, FilesAreWrittenWholeAndUnreadableFilesRenamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sub/task-history.json"_s);
    EXPECT_EQ(records::loadListFile<Item>(path, decodeItem).status, records::LoadStatus::absent);
    ASSERT_TRUE(records::saveListFile<Item>(path, {Item{u"x"_s}}, encodeItem));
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
    ASSERT_TRUE(records::writeFileAtomically(path, "not json"));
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
             return records::writeFileAtomically(path, "[{\"name\":\"kept\"}]").has_value()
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
        ASSERT_TRUE(records::saveListFile<Item>(path, {Item{u"new"_s}}, encodeItem));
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

TEST(RecordStorage, AtomicWriteReportsAFolderItCannotMake)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(records::writeFileAtomically(dir.filePath(u"file/inside.json"_s), "[]"));
}

} // namespace
