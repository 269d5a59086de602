/*
 * Checks how the action log and the task history are kept as JSON files in the application folder.
 * A test builds a list in memory, where the static insert() puts the new entry first and cuts the
 * list to its limit, hands it to save(), and compares it with what load() or the raw file gives.
 * Other tests block the folder, damage the file or name no folder at all, and expect empty lists
 * or warnings.
 */
#include "core/RecordStorage.h"
#include "services/LogStore.h"
#include "services/TaskHistoryStore.h"

#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = TaskHistoryEntry::State;
// A quarter of a second is exact in binary, so the date survives being stored as a fractional
// number of seconds and can be compared for equality after a load.
const QDateTime now(QDate(2026, 12, 1), QTime(9, 30, 0, 250), Qt::UTC);

using test::readFile;
using test::writeFile;

AgentTask task(bool confirm)
{
    return AgentTask::make(u"open files"_s, u"Open the Files app"_s, {u"Open"_s}, action::OpenApp{u"Files"_s}, confirm);
}

// The application folder lies two levels below the temporary one and does not exist yet, so a
// store has to make it itself. dir must stay declared before app, because app's initializer reads
// it.
struct Folder {
    QTemporaryDir dir;
    QString app = dir.filePath(u"data/TavroAgent"_s);
};

TEST(ActionLog, FirstLineCreatesTheFileInTheApplicationFolder)
{
    Folder f;
    LogStore logs(f.app);
    EXPECT_TRUE(logs.load().isEmpty());
    EXPECT_TRUE(QFileInfo(f.app).isDir()) << "reading already makes the folder";
    EXPECT_EQ(logs.url(), f.app + u"/action-log.json"_s);
    EXPECT_EQ(TaskHistoryStore(f.app).url(), f.app + u"/task-history.json"_s);
    EXPECT_TRUE(TaskHistoryStore(f.app).load().isEmpty());

    QList<LocalLogEntry> list = logs.load();
    LogStore::insert(list, LocalLogEntry::make(u"User: hello"_s, now));
    logs.save(list);
    test::finishWrites();
    const QJsonArray raw = json::parseArray(readFile(logs.url())).value();
    ASSERT_EQ(raw.size(), 1);
    const QJsonObject line = raw[0].toObject();
    EXPECT_EQ(line.value(u"message"_s).toString(), u"User: hello"_s);
    EXPECT_EQ(line.value(u"id"_s).toString(), json::uuidText(list[0].id));
    EXPECT_DOUBLE_EQ(line.value(u"createdAt"_s).toDouble(), json::dateToSeconds(now));
    EXPECT_EQ(logs.load(), list);
}

TEST(ActionLog, KeepsTheNewest200OnInsertOnly)
{
    Folder f;
    LogStore logs(f.app);
    QList<LocalLogEntry> list;
    for (int i = 0; i < 201; ++i)
        LogStore::insert(list, LocalLogEntry::make(QString::number(i), now.addSecs(i)));
    ASSERT_EQ(list.size(), 200);
    // Entries 0 to 200 went in, each at the front, so the 201st pushed out "0" and "1" is now the
    // oldest.
    EXPECT_EQ(list.first().message, u"200"_s);
    EXPECT_EQ(list.last().message, u"1"_s);

    // A longer file loads whole; the next line cuts it to the new line and the first 199.
    QList<LocalLogEntry> long300;
    // append() goes round insert(), which is how the list gets past the limit. All entries share
    // one date, so the later cut can only go by position.
    for (int i = 0; i < 300; ++i)
        long300.append(LocalLogEntry::make(u"old "_s + QString::number(i), now));
    logs.save(long300);
    QList<LocalLogEntry> loaded = logs.load();
    ASSERT_EQ(loaded.size(), 300);
    LogStore::insert(loaded, LocalLogEntry::make(u"new"_s, now));
    logs.save(loaded);
    const auto again = logs.load();
    ASSERT_EQ(again.size(), 200);
    // Of the 301 entries the last 101 fall away: index 1 holds "old 0" and index 199 holds "old
    // 198".
    EXPECT_EQ(again[0].message, u"new"_s);
    EXPECT_EQ(again[1].message, u"old 0"_s);
    EXPECT_EQ(again[199].message, u"old 198"_s);
}

TEST(ActionLog, ClearingLeavesTheOneLine)
{
    Folder f;
    LogStore logs(f.app);
    QList<LocalLogEntry> list{LocalLogEntry::make(u"a"_s, now), LocalLogEntry::make(u"b"_s, now)};
    logs.save(list);
    list.clear();
    logs.save(list);
    test::finishWrites();
    EXPECT_EQ(readFile(logs.url()), QByteArray("[]"));
    LogStore::insert(list, LocalLogEntry::make(u"Logs cleared."_s, now));
    logs.save(list);
    const auto loaded = logs.load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].message, u"Logs cleared."_s);
}

// A plain file stands where the folder should be, so neither store can make its folder. Even an
// empty history list counts as a write and is reported.
TEST(ActionLog, ASaveThatCannotReachItsFileIsLogged)
{
    Folder f;
    writeFile(f.app, "a file where the folder should be");
    test::LogCapture log;
    LogStore(f.app).save({LocalLogEntry::make(u"x"_s, now)});
    TaskHistoryStore(f.app).save({});
    test::finishWrites();
    EXPECT_TRUE(log.hasWarning(u"tavro.storage"_s, {u"could not save"_s, f.app + u"/action-log.json"_s}));
    EXPECT_TRUE(log.hasWarning(u"tavro.storage"_s, {u"could not save"_s, f.app + u"/task-history.json"_s}));
    EXPECT_EQ(readFile(f.app), QByteArray("a file where the folder should be"));

    // With no folder there is no path to name, so this warning has another category, carries only
    // the file name and is there without waiting for the write queue.
    LogStore{QString()}.save({});
    EXPECT_TRUE(log.hasWarning(u"tavro.stores"_s, {u"action-log.json"_s, u"there is no application folder"_s}));
}

TEST(TaskHistory, PlannedEntriesAndTheirStoredForm)
{
    Folder f;
    TaskHistoryStore history(f.app);
    const AgentTask waiting = task(true);
    const TaskHistoryEntry w = TaskHistoryEntry::planned(waiting, now);
    EXPECT_EQ(w.state, State::waitingForConfirmation);
    EXPECT_EQ(w.summary, u"Waiting for your confirmation."_s);
    EXPECT_EQ(w.title, waiting.explanation);
    EXPECT_EQ(w.userText, u"open files"_s);
    EXPECT_EQ(w.category, toText(waiting.category));
    EXPECT_EQ(w.risk, toText(waiting.riskLevel));
    EXPECT_EQ(w.createdAt, now);
    EXPECT_EQ(w.updatedAt, now);
    const TaskHistoryEntry p = TaskHistoryEntry::planned(task(false), now);
    EXPECT_EQ(p.state, State::planned);
    EXPECT_EQ(p.summary, u"Planned and ready to run."_s);

    QList<TaskHistoryEntry> list;
    TaskHistoryStore::insert(list, w);
    TaskHistoryStore::insert(list, p);
    history.save(list);
    EXPECT_EQ(history.load(), list);
    // insert() puts each entry first, so w, added before p, is at index 1. Its state is stored as
    // the text "Waiting", not as the enumerator's name, and the count of 11 keys has to change
    // with the stored fields.
    const QJsonObject stored = json::parseArray(readFile(history.url())).value()[1].toObject();
    EXPECT_EQ(stored.keys().size(), 11);
    EXPECT_EQ(stored.value(u"state"_s).toString(), u"Waiting"_s);
    EXPECT_TRUE(stored.value(u"requiresConfirmation"_s).toBool());
}

TEST(TaskHistory, KeepsTheNewest100AndUpdatesInPlace)
{
    QList<TaskHistoryEntry> list;
    for (int i = 0; i < 101; ++i) {
        TaskHistoryEntry e = TaskHistoryEntry::planned(task(false), now);
        e.userText = QString::number(i);
        TaskHistoryStore::insert(list, e);
    }
    ASSERT_EQ(list.size(), 100);
    EXPECT_EQ(list.first().userText, u"100"_s);
    EXPECT_EQ(list.last().userText, u"1"_s);

    const QUuid active = list[5].id;
    const QDateTime later = now.addSecs(60);
    // update() finds the entry by its identity and changes state, summary and update time where it
    // stands; the creation time stays.
    EXPECT_TRUE(TaskHistoryStore::update(list, active, State::completed, u"Done."_s, later));
    EXPECT_EQ(list[5].state, State::completed);
    EXPECT_EQ(list[5].summary, u"Done."_s);
    EXPECT_EQ(list[5].updatedAt, later);
    EXPECT_EQ(list[5].createdAt, now);

    list.clear();
    // An identity that is no longer in the list gives false and adds nothing, so a task that ends
    // after the history was cleared does not bring its entry back.
    EXPECT_FALSE(TaskHistoryStore::update(list, active, State::failed, u"x"_s, later));
    EXPECT_TRUE(list.isEmpty());
}

TEST(TaskHistory, AnUnreadableFileLoadsEmptyAndIsSetAside)
{
    // Puts an intact entry before the changed one, so the cases also show that one bad entry makes
    // the whole file unreadable.
    const auto entryWith = [](auto change) {
        QJsonObject o = TaskHistoryEntry::planned(task(false), now).toJson();
        change(o);
        return json::toBytes(QJsonArray{TaskHistoryEntry::planned(task(true), now).toJson(), o});
    };
    // In turn: a state word that does not exist, a missing field, a number where a boolean
    // belongs, a malformed identity, and JSON that breaks off.
    const QByteArray unreadable[] = {
        entryWith([](QJsonObject &o) { o.insert(u"state"_s, u"Done"_s); }),
        entryWith([](QJsonObject &o) { o.remove(u"summary"_s); }),
        entryWith([](QJsonObject &o) { o.insert(u"requiresConfirmation"_s, 0); }),
        entryWith([](QJsonObject &o) { o.insert(u"id"_s, u"not-a-uuid"_s); }),
        QByteArray("[{}"),
    };
    for (const QByteArray &value : unreadable) {
        Folder f;
        TaskHistoryStore history(f.app);
        writeFile(history.url(), value);
        EXPECT_TRUE(history.load().isEmpty()) << value.toStdString();
        ASSERT_EQ(records::unreadableFiles(history.url()).size(), 1);
        EXPECT_EQ(readFile(records::unreadableFiles(history.url()).first()), value);

        // The next change writes a fresh file.
        QList<TaskHistoryEntry> list;
        TaskHistoryStore::insert(list, TaskHistoryEntry::planned(task(false), now));
        history.save(list);
        EXPECT_EQ(history.load(), list);
        EXPECT_EQ(readFile(records::unreadableFiles(history.url()).value(0)), value);
    }
    // Any category and risk text is accepted.
    Folder f;
    TaskHistoryStore history(f.app);
    TaskHistoryEntry odd = TaskHistoryEntry::planned(task(false), now);
    // Category and risk are plain text in the entry, unlike the state, which must be one of the
    // known words.
    odd.category = u"Something new"_s;
    odd.risk = u"extreme"_s;
    history.save({odd});
    EXPECT_EQ(history.load(), QList<TaskHistoryEntry>{odd});
}

TEST(TaskHistory, TheApplicationFolderIsInTheUserDataFolder)
{
    test::TempHome home;
    EXPECT_EQ(LogStore::applicationFolder(), home.filePath(u".local/share/TavroAgent"_s));

    // With no folder at all, reading gives empty lists and writing is skipped.
    LogStore logs{QString()};
    // Braces are needed here: with round brackets the line would declare a function instead of
    // making a store.
    TaskHistoryStore history{QString()};
    EXPECT_TRUE(logs.url().isEmpty());
    EXPECT_TRUE(logs.load().isEmpty());
    logs.save({LocalLogEntry::make(u"x"_s, now)});
    history.save({});
    EXPECT_TRUE(history.load().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(u"action-log.json"_s));
}

} // namespace
