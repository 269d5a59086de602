/*
 * Checks how a list of routines survives a trip through a key-value defaults store: a test plants
 * a raw value or saves a list, loads it through one RoutineStore and compares the result. The
 * fixture's clock, in-memory defaults and store work together, and gtest builds a fresh set for
 * each test, so nothing stored carries over. Three outcomes are told apart. A readable list comes
 * back as stored, an absent or empty one gives the three built-in routines, and an unreadable one
 * gives those same routines while its raw value is kept aside.
 */
#include "platform/DefaultsRecords.h"
#include "services/RoutineService.h"
#include "services/RoutineStore.h"
#include "support/MemoryDefaults.h"
#include "support/StoredLists.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using Schedule = AgentRoutine::Schedule;

namespace {

// A fixed zone keeps the expected 09:00 runs independent of the zone set on the machine that runs
// the tests.
const QTimeZone storeZone("America/New_York");
// Being a literal, this makes the first test fail if standardKey() changes; lists saved under the
// old key would then no longer be found.
const QString key = u"tavro-agent-routines-v1"_s;

class RoutineStoreTest : public testing::Test {
protected:
    // Monday 5 January 2026, 10:00 in New York.
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(15, 0), Qt::UTC)};
    // The store is built from the clock and these defaults, so both must stay declared before it;
    // members are constructed in order and destroyed in reverse.
    test::MemoryDefaults defaults;
    RoutineStore store{defaults, clock, RoutineStore::standardKey(), storeZone};

    void plant(const QByteArray &raw) { defaults.setData(key, raw); }
    void expectDefaults(const QList<AgentRoutine> &routines)
    {
        // A failed size check leaves only this helper, which guards the indexing below it; the
        // calling test carries on.
        ASSERT_EQ(routines.size(), 3);
        EXPECT_EQ(routines[0].title, u"Morning brief"_s);
        EXPECT_EQ(routines[1].title, u"Friday reflection draft"_s);
        EXPECT_EQ(routines[2].title, u"Project improvement"_s);
    }
};

TEST_F(RoutineStoreTest, NothingStoredGivesTheDefaults)
{
    EXPECT_EQ(store.defaultsKey(), key);
    const QList<AgentRoutine> routines = store.load();
    expectDefaults(routines);
    EXPECT_EQ(routines[0].prompt, u"Summarize my top priorities and suggest the next three useful actions."_s);
    EXPECT_EQ(routines[1].prompt,
              u"Draft a concise weekly reflection about what I learned and what to improve next. Do not publish it."_s);
    EXPECT_EQ(routines[2].prompt, u"Review my current project plan and suggest one small improvement I can make today."_s);
    EXPECT_EQ(routines[0].schedule, Schedule::dailyMorning);
    EXPECT_EQ(routines[1].schedule, Schedule::fridayMorning);
    EXPECT_EQ(routines[2].schedule, Schedule::manual);
    // The clock stands at Monday 10:00, already past that day's 09:00, so the daily run falls on
    // Tuesday the 6th and the weekly one on Friday the 9th. Both dates are filled in although the
    // routines are switched off.
    EXPECT_EQ(routines[0].nextRunAt, QDateTime(QDate(2026, 1, 6), QTime(9, 0), storeZone));
    EXPECT_EQ(routines[1].nextRunAt, QDateTime(QDate(2026, 1, 9), QTime(9, 0), storeZone));
    EXPECT_EQ(routines[2].nextRunAt, std::nullopt);
    for (const AgentRoutine &r : routines) {
        EXPECT_FALSE(r.isEnabled);
        EXPECT_TRUE(r.requiresConfirmation);
        EXPECT_EQ(r.createdAt, clock.now());
        EXPECT_EQ(r.lastRunAt, std::nullopt);
        EXPECT_EQ(r.pinnedProviderName, u"Current provider"_s);
        EXPECT_EQ(r.pinnedModelName, u"Current model"_s);
        EXPECT_EQ(r.attachedSkillID, std::nullopt);
        EXPECT_EQ(r.toolset, u"Core"_s);
    }
    // New identities every time, until saved once.
    EXPECT_NE(store.load()[0].id, routines[0].id);
    // With nothing stored, load() must not write: neither the built-in list nor a copy set aside
    // may appear.
    EXPECT_TRUE(defaults.keys().isEmpty());
}

TEST_F(RoutineStoreTest, SavedListLoadsAsStoredInOrder)
{
    // The 250 ms in the creation time would break the comparison below if dates were cut to whole
    // seconds.
    AgentRoutine full = AgentRoutine::make(u"Evening wrap"_s, u"Wrap up my day."_s, Schedule::dailyEvening,
                                           QDateTime(QDate(2026, 1, 2), QTime(8, 0, 0, 250), Qt::UTC));
    full.isEnabled = true;
    full.requiresConfirmation = false;
    full.lastRunAt = QDateTime(QDate(2026, 1, 4), QTime(23, 0), Qt::UTC);
    full.nextRunAt = QDateTime(QDate(2026, 1, 5), QTime(23, 0), Qt::UTC);
    full.pinnedProviderName = u"Local"_s;
    full.pinnedModelName = u"small"_s;
    full.attachedSkillID = u"meeting-notes"_s;
    full.toolset = u"Productivity"_s;
    const AgentRoutine bare = AgentRoutine::make(u"Bare"_s, u"Nothing optional."_s, Schedule::manual, clock.now());

    store.save({bare, full});
    EXPECT_EQ(store.load(), (QList<AgentRoutine>{bare, full}));

    const QJsonArray stored = json::parseArray(defaults.data(key).value).value();
    const QJsonObject o = stored[1].toObject();
    // Thirteen keys is the full set, since this routine has each optional value filled in. The
    // checks that follow pin the stored form: the id in upper case without braces, the schedule as
    // its display text, dates as a number of seconds.
    EXPECT_EQ(o.keys().size(), 13);
    EXPECT_EQ(o.value(u"id"_s).toString(), full.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(o.value(u"schedule"_s).toString(), u"Daily evening"_s);
    EXPECT_DOUBLE_EQ(o.value(u"createdAt"_s).toDouble(), json::dateToSeconds(full.createdAt));
    // Absent last run, next run and skill are left out; every other key is written.
    const QJsonObject b = stored[0].toObject();
    EXPECT_EQ(b.keys().size(), 10);
    for (const QString &k : {u"lastRunAt"_s, u"nextRunAt"_s, u"attachedSkillID"_s})
        EXPECT_FALSE(b.contains(k)) << k.toStdString();
}

TEST_F(RoutineStoreTest, ReadingIsLenientKeyByKey)
{
    // The first entry leaves keys out and the second sets them to null; both must read alike, so
    // null counts as absent. A key the store does not know is ignored instead of spoiling the
    // list.
    plant(R"([{"title":"Only","prompt":"these two"},
              {"id":null,"title":"Nulls","prompt":"p","schedule":null,"isEnabled":null,"requiresConfirmation":null,
               "createdAt":null,"lastRunAt":null,"nextRunAt":null,"pinnedProviderName":null,"pinnedModelName":null,
               "attachedSkillID":null,"toolset":null,"unknown":"kept out"}])");
    const QList<AgentRoutine> routines = store.load();
    ASSERT_EQ(routines.size(), 2);
    for (const AgentRoutine &r : routines) {
        EXPECT_FALSE(r.id.isNull());
        EXPECT_EQ(r.schedule, Schedule::manual);
        EXPECT_FALSE(r.isEnabled);
        EXPECT_TRUE(r.requiresConfirmation);
        EXPECT_EQ(r.createdAt, clock.now());
        EXPECT_EQ(r.lastRunAt, std::nullopt);
        EXPECT_EQ(r.nextRunAt, std::nullopt);
        EXPECT_EQ(r.pinnedProviderName, u"Current provider"_s);
        EXPECT_EQ(r.pinnedModelName, u"Current model"_s);
        EXPECT_EQ(r.attachedSkillID, std::nullopt);
        EXPECT_EQ(r.toolset, u"Core"_s);
    }
    EXPECT_EQ(routines[0].title, u"Only"_s);
    EXPECT_NE(routines[0].id, routines[1].id);
}

TEST_F(RoutineStoreTest, AnUnreadableListFallsBackToTheDefaultsAndIsKeptAside)
{
    // One bad entry condemns the whole list: in the first sample the good "A" is given up because
    // "B" has an unknown schedule. Title and prompt are required, and values are not converted, so
    // 1 is no boolean and 3 no toolset. The braced id is refused although QUuid itself would parse
    // it.
    const QByteArray unreadable[] = {
        R"([{"title":"A","prompt":"p"},{"title":"B","prompt":"p","schedule":"Hourly"}])",
        R"([{"prompt":"no title"}])",
        R"([{"title":"no prompt"}])",
        R"([{"title":5,"prompt":"p"}])",
        R"([{"id":"not-a-uuid","title":"A","prompt":"p"}])",
        R"([{"id":"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}","title":"A","prompt":"p"}])",
        R"([{"title":"A","prompt":"p","createdAt":"yesterday"}])",
        R"([{"title":"A","prompt":"p","nextRunAt":true}])",
        R"([{"title":"A","prompt":"p","isEnabled":1}])",
        R"([{"title":"A","prompt":"p","requiresConfirmation":"yes"}])",
        R"([{"title":"A","prompt":"p","schedule":"manual"}])",
        R"([{"title":"A","prompt":"p","toolset":3}])",
        R"([7])",
        R"({"title":"A","prompt":"p"})",
        "not json",
    };
    for (const QByteArray &raw : unreadable) {
        SCOPED_TRACE(raw.toStdString());
        plant(raw);
        expectDefaults(store.load());
        // The same store serves each round, so the newest copy must be the one from this round and
        // not an earlier sample.
        EXPECT_EQ(test::newestKeptAside(defaults, key), DefaultsValue(raw));
        // The next save replaces the list but not the copy set aside.
        store.save(store.load());
        EXPECT_EQ(test::newestKeptAside(defaults, key), DefaultsValue(raw));
        EXPECT_EQ(json::parseArray(defaults.data(key).value)->size(), 3);
    }
    // A value of another kind is kept aside too.
    defaults.setText(key, u"[]"_s);
    // Text "[]" would be an empty list if it were stored as bytes; the kind of the value alone
    // makes it unreadable.
    expectDefaults(store.load());
    EXPECT_EQ(test::newestKeptAside(defaults, key), DefaultsValue(u"[]"_s));
}

TEST_F(RoutineStoreTest, AnEmptyStoredListGivesTheDefaultsWithoutSettingItAside)
{
    // An empty list is readable, so no copy is made. It also cannot last: saving no routines
    // brings the built-in ones back on the next load.
    plant("[]");
    expectDefaults(store.load());
    EXPECT_TRUE(test::keptAside(defaults, key).isEmpty());
}

} // namespace
