/*
 * Drives a whole AppModel through its routines and user memories: when a due routine is offered,
 * how a run reaches the chat provider, how a typed command picks a routine, and what edits and
 * runs leave in the stores and the task history. Each test builds a ModelHarness, which holds the
 * manual clock, the stores and a local HTTP server. Routines are saved to its store before the
 * model starts, because that is the list the model comes up with. Schedules follow the manual
 * clock, while answers from the server arrive through the real event loop and have to be awaited.
 * Probe reaches steps and state inside the model, and results are read back from its status,
 * messages, logs and history as well as from the stores.
 */
#include "services/RoutineService.h"

#include "support/ChatPosts.h"
#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/StreamedAnswer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Probe = test::ModelProbe;
using Schedule = AgentRoutine::Schedule;
using test::LocalHttpServer;
using test::streamedAnswer;

namespace {

// The prompt is derived from the title, so a test can tell by the prompt text which routine was
// used. No next run is set here; tests that need it read it from the started model.
AgentRoutine routine(const QString &title, Schedule schedule, bool enabled, const QDateTime &created)
{
    AgentRoutine r = AgentRoutine::make(title, u"Prompt of "_s + title, schedule, created);
    r.isEnabled = enabled;
    return r;
}

// The model keeps its log newest first and this holds to that order, so first() is the line
// written last and a slice from the front holds the latest lines.
QStringList logLines(const AppModel &m)
{
    QStringList lines;
    for (const LocalLogEntry &e : m.logs())
        lines.append(e.message);
    return lines;
}

// A model started over the given routines, stored as the routine store keeps them.
AppModel &startWith(test::ModelHarness &h, const QList<AgentRoutine> &routines,
                    const test::ModelHarness::Given &given = {})
{
    // Has to come before start(). An empty list is no use here, since the store's load() answers
    // it with the built-in routines.
    h.routineStore.save(routines);
    return h.start(given);
}

// The chat provider is the harness's local server, with a stored key.
test::ModelHarness::Given localProvider(test::ModelHarness &h)
{
    test::ModelHarness::Given given;
    // The address below is taken from this harness's own server, so the result must be used to
    // start the model of the same harness.
    given.providerKey = u"sk-routine-0123456789"_s;
    given.providerConfig =
        ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s, h.server.baseAddress(u"/v1/"_s)};
    return given;
}

TEST(RoutineMonitor, OffersTheFirstDueRoutineOnceAndMovesItsNextRunPastTheNextMinute)
{
    test::ModelHarness h;
    const QDateTime created = h.clock.now();
    // The enabled manual routine stands first so that list order alone would pick it; the offer
    // has to pass over it to index 1.
    AppModel &m = startWith(h, {routine(u"Manual one"_s, Schedule::manual, true, created),
                                routine(u"Morning brief"_s, Schedule::dailyMorning, true, created),
                                routine(u"Evening wrap"_s, Schedule::dailyEvening, true, created)});
    ASSERT_TRUE(Probe::routineMonitorRuns(m));
    ASSERT_FALSE(m.pendingConfirmation()) << "nothing is due at start: every next run lies ahead";

    test::LogCapture log;
    // Past both the morning and the evening run: the two are due at once.
    const QDateTime eveningRun = *m.routines()[2].nextRunAt;
    // Taking the later of the two runs makes both due whatever time of day the harness starts at.
    // The minute added by advance() lets the monitor's check come round, so the expected next run
    // further down is counted from checkAt plus 60 seconds.
    const QDateTime checkAt = std::max(*m.routines()[1].nextRunAt, eveningRun).addSecs(30);
    h.clock.setNow(checkAt);
    h.clock.advance(60s);

    ASSERT_TRUE(m.pendingConfirmation());
    const AgentTask &task = *m.pendingConfirmation();
    const AgentRoutine &offered = m.routines()[1];
    EXPECT_EQ(task.explanation, u"Routine: Morning brief"_s) << "the first due routine in list order";
    EXPECT_EQ(task.userText, u"Prompt of Morning brief"_s);
    EXPECT_EQ(task.steps, (QStringList{u"I am loading the saved routine prompt."_s,
                                       u"I will run it inside Tavro Agent first."_s,
                                       u"External actions still require confirmation."_s}));
    // The task carries the routine's id, not a copy of it, so the routine is looked up again when
    // the task is carried out and may be gone by then.
    EXPECT_EQ(task.action, AgentAction(action::RunRoutine{offered.id}));
    EXPECT_TRUE(task.requiresConfirmation);
    EXPECT_EQ(task.category, AgentTask::Category::routine);
    EXPECT_EQ(task.riskLevel, AgentTask::RiskLevel::medium);
    EXPECT_EQ(m.status(), AppStatus::waitingForConfirmation);
    EXPECT_EQ(m.routineStatus(), u"Morning brief is ready. Confirm to run it."_s);
    EXPECT_EQ(logLines(m).first(), u"Routine due and waiting for confirmation: Morning brief"_s);
    test::expectPosted(log, m, u"Routine ready: Morning brief. Confirm when you want me to run it."_s);

    EXPECT_EQ(offered.nextRunAt, RoutineService::nextRunDate(Schedule::dailyMorning, checkAt.addSecs(60)));
    EXPECT_GT(*offered.nextRunAt, checkAt.addSecs(60));
    // The next run moves on when the routine is offered, not when it is run, so the change stands
    // even if nobody confirms.
    EXPECT_EQ(h.routineStore.load()[1].nextRunAt, offered.nextRunAt) << "saved at once";
    // Its next run stays in the past, which keeps it due for a check after this offer is settled.
    EXPECT_EQ(m.routines()[2].nextRunAt, eveningRun) << "the second due routine waits";

    // While the offer waits, later checks offer nothing else.
    const AgentTask waiting = *m.pendingConfirmation();
    // The evening run is still overdue during these two minutes, so only the waiting offer holds
    // it back. The comparison is made with a copy taken beforehand, as a reference into the model
    // would be compared with itself.
    h.clock.advance(120s);
    EXPECT_EQ(m.pendingConfirmation(), waiting);
}

TEST(RoutineMonitor, ADueRoutineWaitsForAnIdleStatusWithNothingPending)
{
    test::ModelHarness h;
    AppModel &m = startWith(h, {routine(u"Morning brief"_s, Schedule::dailyMorning, true, h.clock.now())});
    h.clock.setNow(m.routines()[0].nextRunAt->addSecs(1));

    // Even completed, where no work is going on, holds the offer back. These checks must also
    // leave the next run alone: if one of them moved it, the routine would no longer be due when
    // the status turns idle below.
    for (const AppStatus busy : {AppStatus::completed, AppStatus::working, AppStatus::listening}) {
        Probe::setStatus(m, busy);
        Probe::checkDueRoutines(m);
        EXPECT_FALSE(m.pendingConfirmation()) << toText(busy).toStdString();
    }
    Probe::setStatus(m, AppStatus::idle);
    Probe::checkDueRoutines(m);
    ASSERT_TRUE(m.pendingConfirmation());
    EXPECT_GT(*m.routines()[0].nextRunAt, h.clock.now()) << "not due again before its next time";
}

TEST(RoutineMonitor, AManualOrSwitchedOffRoutineIsNeverOffered)
{
    test::ModelHarness h;
    AppModel &m = startWith(h, {routine(u"Manual"_s, Schedule::manual, false, h.clock.now()),
                                routine(u"Off"_s, Schedule::dailyMorning, false, h.clock.now())});
    // Once this is switched on, the list holds one routine that is on but manual and one that is
    // scheduled but off, so each reason for not offering is tested by itself.
    m.toggleRoutine(m.routines()[0]);
    EXPECT_TRUE(m.routines()[0].isEnabled);
    EXPECT_FALSE(m.routines()[0].nextRunAt) << "a manual routine gets no next run";
    // A manual routine reports "Manual" here although it is switched on, because it has no
    // schedule to wait for.
    EXPECT_EQ(m.routines()[0].statusText(), u"Manual"_s);

    // Eight days are longer than a week, so both a daily and a weekly slot would have come due in
    // between.
    h.clock.advance(std::chrono::hours(24 * 8));
    EXPECT_FALSE(m.pendingConfirmation());
}

TEST(RoutineRun, ConfirmedRoutineRecordsItsRunAndAsksTheModelWithItsPrompt)
{
    test::ModelHarness h;
    AppModel &m = startWith(h, {routine(u"Morning brief"_s, Schedule::dailyMorning, true, h.clock.now())},
                            localProvider(h));
    // The reply is queued before the clock moves, so it is ready when the confirmed run sends its
    // request.
    h.server.enqueue(streamedAnswer(u"Here is your brief."_s));
    h.clock.setNow(m.routines()[0].nextRunAt->addSecs(5));
    h.clock.advance(60s);
    ASSERT_TRUE(m.pendingConfirmation());
    const auto *run = m.pendingConfirmation()->action.as<action::RunRoutine>();
    ASSERT_NE(run, nullptr);

    // What the executor does for the confirmed task's action.
    const QDateTime now = h.clock.now();
    // The time was read just before the run, and the manual clock does not move by itself, so the
    // last run can be compared exactly.
    test::await(Probe::runRoutineByID(m, run->id));

    const AgentRoutine &ran = m.routines()[0];
    EXPECT_EQ(ran.lastRunAt, now);
    // The next run is worked out again from the time of the run and not carried over from the
    // offer.
    EXPECT_EQ(ran.nextRunAt, RoutineService::nextRunDate(Schedule::dailyMorning, now));
    EXPECT_EQ(h.routineStore.load()[0].lastRunAt, now);
    EXPECT_EQ(m.routineStatus(), u"Ran Morning brief."_s);
    // The run is logged before the answer path adds its own lines.
    const QStringList lines = logLines(m);
    const qsizetype running = lines.indexOf(u"Running routine: Morning brief"_s);
    ASSERT_GE(running, 0) << lines.join(u'\n').toStdString();
    // With the newest line first, the slice in front of this index holds what was logged after the
    // run began, which is where a failed answer would show up.
    EXPECT_TRUE(lines.mid(0, running).filter(u"Failed: "_s).isEmpty()) << lines.join(u'\n').toStdString();
    ASSERT_EQ(h.server.requests().size(), 1);
    // The body is raw JSON, where a line break is written as a backslash and an n; hence the
    // doubled backslashes.
    EXPECT_TRUE(h.server.requests().last().body.contains(
        "Run this local Tavro Agent routine.\\n\\nRoutine title: Morning brief\\nRoutine prompt: Prompt of "
        "Morning brief\\n\\nImportant: keep this inside chat unless the user explicitly confirms an external "
        "action."));
    ASSERT_FALSE(m.messages().isEmpty());
    EXPECT_EQ(m.messages().last().role, ChatMessage::Role::assistant);
    EXPECT_EQ(m.messages().last().content, u"Here is your brief."_s);
}

TEST(RoutineRun, ARoutineThatWentAwayFailsTheTask)
{
    test::ModelHarness h;
    AppModel &m = startWith(h, {routine(u"Morning brief"_s, Schedule::dailyMorning, true, h.clock.now())});
    const QList<AgentRoutine> before = m.routines();
    // A fresh random id matches no routine, as when one is removed between its offer and its
    // confirmation. The run must then record nothing in the list and fail openly, with a chat
    // message and a failed status.
    test::await(Probe::runRoutineByID(m, QUuid::createUuid()));
    EXPECT_EQ(m.routines(), before);
    ASSERT_FALSE(m.messages().isEmpty());
    EXPECT_EQ(m.messages().last().content, u"I could not find that routine anymore."_s);
    EXPECT_EQ(m.status(), AppStatus::failed);
}

TEST(RoutineRun, StartingARoutineClearsStopAndPauseAndRecordsTheUserMessageOnlyWhenAsked)
{
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record);
        // A new harness for each pass keeps the message recorded in the first from showing up in
        // the second.
        test::ModelHarness h;
        AppModel &m = startWith(h, {routine(u"Morning brief"_s, Schedule::dailyMorning, false, h.clock.now())});
        Probe::setStopped(m, true);

        // The routine is switched off, yet it may be started by hand: the switch governs the
        // monitor's offers only. Nothing below returns to the event loop, so the checks see what
        // the call did before it returned.
        m.runRoutine(m.routines()[0], record);

        EXPECT_FALSE(m.isTaskStopped());
        EXPECT_FALSE(m.isTaskPaused());
        EXPECT_FALSE(m.pendingConfirmation());
        EXPECT_TRUE(Probe::currentTaskRuns(m));
        EXPECT_TRUE(logLines(m).contains(u"User ran routine: Morning brief"_s));
        EXPECT_FALSE(logLines(m).contains(u"User: Run routine: Morning brief"_s)) << "no log line of its own";
        const bool recorded = std::ranges::any_of(m.messages(), [](const ChatMessage &c) {
            return c.role == ChatMessage::Role::user && c.content == u"Run routine: Morning brief"_s;
        });
        EXPECT_EQ(recorded, record);
        // The message belongs to the chat alone, so the archive must stay without it in both
        // passes.
        EXPECT_FALSE(std::ranges::any_of(m.sessionArchive(), [](const SessionArchiveEntry &e) {
            return e.text == u"Run routine: Morning brief"_s;
        })) << "the recorded message is not archived";
    }
}

TEST(RoutineCommand, PicksARoutineByNumberThenByTitle)
{
    test::ModelHarness h;
    const QDateTime t = h.clock.now();
    AppModel &m = startWith(h, {routine(u"Morning brief"_s, Schedule::dailyMorning, false, t),
                                routine(u"Evening wrap"_s, Schedule::dailyEvening, false, t),
                                routine(u"Friday reflection"_s, Schedule::fridayMorning, false, t)});
    // Numbers count from 1. A number outside the list, such as 0 or 9 with three routines, falls
    // back to a title found in the text, so "run routine 9 friday reflection" still finds the
    // third while "run routine 9" finds none. The phrase "run routine" or "start routine" must
    // stand unbroken, though words may come before it: "run morning brief" and "start the routine
    // 1" find nothing.
    const struct {
        QString text;
        std::optional<QString> title;
    } cases[] = {
        {u"run routine 2"_s, u"Evening wrap"_s},
        {u"please run routine number 3 now"_s, u"Friday reflection"_s},
        {u"run routine 0 evening wrap"_s, u"Evening wrap"_s},
        {u"run routine 9 friday reflection"_s, u"Friday reflection"_s},
        {u"start routine morning brief"_s, u"Morning brief"_s},
        {u"run routine 9"_s, std::nullopt},
        {u"run morning brief"_s, std::nullopt},
        {u"start the routine 1"_s, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto found = Probe::routineFromRunCommand(m, c.text);
        EXPECT_EQ(found ? std::optional<QString>(found->title) : std::nullopt, c.title);
    }
}

TEST(RoutineCommand, ARoutineWithABlankTitleNeverMatches)
{
    test::ModelHarness h;
    AppModel &m = startWith(h, {routine(QString(), Schedule::manual, false, h.clock.now()),
                                routine(u"  "_s, Schedule::manual, false, h.clock.now()),
                                routine(u"Evening wrap"_s, Schedule::manual, false, h.clock.now())});
    // An empty string is contained in any text, so a plain search for titles would let the first
    // routine take this command. The two-space title has to be passed over in the same way, or it
    // would stand in front of "Evening wrap".
    EXPECT_FALSE(Probe::routineFromRunCommand(m, u"run routine for me"_s));
    const auto wrap = Probe::routineFromRunCommand(m, u"run routine evening wrap"_s);
    ASSERT_TRUE(wrap);
    EXPECT_EQ(wrap->title, u"Evening wrap"_s);
    // Picking by number does not look at the title, so a routine without one can still be reached.
    const auto byNumber = Probe::routineFromRunCommand(m, u"run routine 1"_s);
    ASSERT_TRUE(byNumber) << "a number still picks it";
    EXPECT_TRUE(byNumber->title.isEmpty());
}

TEST(RoutineCommand, FirstNumberReadsOnlyDecimalRunsThatFit)
{
    // The text is read as runs of numeric characters, and a run that does not convert is skipped
    // in favour of the next. Twenty nines exceed the largest qint64, about 9.2e18, so the 5 after
    // them is returned. In the sixth case the fraction sign joins the 12 in one run, so the 12 is
    // not rescued and nothing follows it. The hyphen in "routine-7" is no minus sign.
    const struct {
        QString text;
        std::optional<qint64> number;
    } cases[] = {
        {u"run routine 12 then 3"_s, 12},
        {u"routine-7"_s, 7},
        {u"\u0663 then 4"_s, 4},                    // an Arabic-Indic digit is numeric but not read
        {u"\u00BD or 8"_s, 8},                       // a fraction is numeric, not a number
        {u"99999999999999999999 and 5"_s, 5},        // beyond 64 bits
        {u"12\u00BD"_s, std::nullopt},              // one numeric run that does not convert
        {u"\U0001D7D9 9"_s, 9},                      // a mathematical digit outside the basic plane
        {u"no number"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AppModel::firstNumber(c.text), c.number);
    }
}

TEST(RoutineEdit, ToggleSwitchesAndReports)
{
    test::ModelHarness h;
    AppModel &m = startWith(h, {routine(u"Morning brief"_s, Schedule::dailyMorning, false, h.clock.now())});
    m.toggleRoutine(m.routines()[0]);
    EXPECT_TRUE(m.routines()[0].isEnabled);
    // Switching on works the next run out from the current time, so a routine does not come due at
    // once because of an old date.
    EXPECT_EQ(m.routines()[0].nextRunAt, RoutineService::nextRunDate(Schedule::dailyMorning, h.clock.now()));
    EXPECT_EQ(m.routineStatus(), u"Morning brief is enabled. Tavro will ask before running it."_s);
    EXPECT_EQ(logLines(m).first(), u"Routine Morning brief toggled to on."_s);
    EXPECT_TRUE(h.routineStore.load()[0].isEnabled);

    m.toggleRoutine(m.routines()[0]);
    EXPECT_FALSE(m.routines()[0].isEnabled);
    EXPECT_TRUE(m.routines()[0].nextRunAt) << "the next run is kept current when off too";
    EXPECT_EQ(m.routineStatus(), u"Morning brief is off."_s);
    EXPECT_EQ(logLines(m).first(), u"Routine Morning brief toggled to off."_s);

    const QList<AgentRoutine> before = m.routines();
    // This routine was never in the model's list, so the toggle finds nothing to switch and must
    // not add it.
    m.toggleRoutine(routine(u"Gone"_s, Schedule::manual, false, h.clock.now()));
    EXPECT_EQ(m.routines(), before);
}

TEST(RoutineEdit, CreateNamesPinsAndFilesANewSwitchedOffRoutine)
{
    test::ModelHarness h;
    AppModel &m = startWith(h, {routine(u"Morning brief"_s, Schedule::dailyMorning, false, h.clock.now())});

    // A title of nothing but white space is replaced by "Custom routine". Trimming serves only
    // that test, since "  Spaced  " further down keeps its blanks.
    Probe::createRoutine(m, u" \n "_s, u"Draft a reflection"_s, Schedule::fridayMorning);
    // New routines go to the front, so first() is the one just created, both here and after the
    // second call.
    const AgentRoutine &made = m.routines().first();
    EXPECT_EQ(m.routines().size(), 2);
    EXPECT_EQ(made.title, u"Custom routine"_s);
    EXPECT_EQ(made.prompt, u"Draft a reflection"_s);
    EXPECT_FALSE(made.isEnabled);
    EXPECT_TRUE(made.requiresConfirmation);
    EXPECT_EQ(made.createdAt, h.clock.now());
    EXPECT_FALSE(made.lastRunAt);
    EXPECT_EQ(made.nextRunAt, RoutineService::nextRunDate(Schedule::fridayMorning, h.clock.now()));
    // Provider and model are copied from the configuration in force at creation, and the routine's
    // own fields hold them from then on.
    EXPECT_EQ(made.pinnedProviderName, m.providerConfig().providerName);
    EXPECT_EQ(made.pinnedModelName, m.providerConfig().modelName);
    EXPECT_FALSE(made.attachedSkillID);
    EXPECT_EQ(made.toolset, u"Core"_s);
    EXPECT_EQ(m.routineStatus(), u"Created Custom routine. It is off until you enable it."_s);
    EXPECT_EQ(logLines(m).first(), u"Created routine: Custom routine"_s);
    EXPECT_EQ(h.routineStore.load().first().id, made.id);

    const TavroSkill skill = TavroSkill::builtIns()[1];
    // With a skill match present, the new routine takes that skill's id and uses its category as
    // the toolset. The routine created earlier had no match, hence no skill and the "Core"
    // toolset.
    Probe::setSkillMatches(m, {SkillMatch{QUuid::createUuid(), skill, 3}});
    Probe::createRoutine(m, u"  Spaced  "_s, u"p"_s, Schedule::manual);
    EXPECT_EQ(m.routines().first().title, u"  Spaced  "_s) << "a real title is kept as given";
    EXPECT_EQ(m.routines().first().attachedSkillID, skill.id);
    EXPECT_EQ(m.routines().first().toolset, toText(skill.category));
    EXPECT_FALSE(m.routines().first().nextRunAt);
}

TEST(RoutineEdit, ReportListsEveryRoutineWithScheduleStatusAndPrompt)
{
    test::ModelHarness g;
    AgentRoutine manual = routine(u"Manual one"_s, Schedule::manual, false, g.clock.now());
    AgentRoutine enabledManual = routine(u"Second"_s, Schedule::manual, true, g.clock.now());
    AppModel &m = startWith(g, {manual, enabledManual});
    const QList<AgentRoutine> both = m.routines();
    // An empty list cannot come in by way of the store, which would load the built-in routines
    // instead, so the probe sets it directly.
    Probe::setRoutines(m, {});
    EXPECT_EQ(Probe::routineReport(m), u"No routines yet. Say: Create routine to draft a Friday reflection."_s);
    Probe::setRoutines(m, both);
    // After the dash come the schedule and then the status. The second routine is switched on, but
    // a manual one has "Manual" as its status too, which gives "Manual, Manual".
    EXPECT_EQ(Probe::routineReport(m), u"Local routines:\n\n"
                                       "1. Manual one \u2014 Manual, Off\n   Prompt: Prompt of Manual one\n\n"
                                       "2. Second \u2014 Manual, Manual\n   Prompt: Prompt of Second\n\n"
                                       "To run one, say: Run routine 1."_s);
}

TEST(Memories, RememberTrimsFilesNewestFirstAndKeepsFifty)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    test::LogCapture log;
    m.remember(u"  I like short answers \n"_s, UserMemoryEntry::Category::writingStyle);
    ASSERT_EQ(m.memories().size(), 1);
    EXPECT_EQ(m.memories()[0].text, u"I like short answers"_s);
    EXPECT_EQ(m.memories()[0].category, UserMemoryEntry::Category::writingStyle);
    EXPECT_EQ(m.memories()[0].createdAt, h.clock.now());
    // Comparing the whole lists shows that the entry was saved within the call, with its order, id
    // and time intact.
    EXPECT_EQ(h.memoryStore.load(), m.memories());
    EXPECT_EQ(logLines(m).first(), u"Saved memory with user permission."_s);
    test::expectPosted(log, m, u"Remembered under Writing style: I like short answers"_s);

    // Adds fifty facts, numbered 2 to 51, to the one entry already there. That makes 51, one more
    // than is kept, so the very first memory drops off the end and "Fact 2" becomes the oldest.
    for (int i = 2; i <= 51; ++i)
        m.remember(u"Fact %1"_s.arg(i), UserMemoryEntry::Category::workContext);
    ASSERT_EQ(m.memories().size(), 50);
    EXPECT_EQ(m.memories().first().text, u"Fact 51"_s);
    EXPECT_EQ(m.memories().last().text, u"Fact 2"_s) << "the oldest went";
    EXPECT_EQ(h.memoryStore.load().size(), 50);

    const qsizetype lines = m.logs().size();
    m.remember(u" \n\t"_s, UserMemoryEntry::Category::preferences);
    EXPECT_EQ(m.memories().size(), 50);
    EXPECT_EQ(m.logs().size(), lines) << "a blank text does nothing at all";
}

TEST(Memories, SensitiveLookingTextIsRefusedAndTheDraftStillClears)
{
    // Letter case is ignored, and "API key" is caught with or without its space. The words may
    // stand anywhere in the text.
    const QString phrases[] = {u"My API key is x"_s, u"apikey=1"_s,       u"the PASSWORD"_s,
                               u"passcode 1234"_s,   u"secret key"_s,     u"my private key"_s,
                               u"Credit Card 4111"_s, u"cvv 123"_s,        u"bank account 99"_s};
    for (const QString &text : phrases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(AppModel::looksLikeSensitiveMemory(text));
        // Each phrase gets a model of its own, so the empty list and the newest log line can only
        // come from this phrase.
        test::ModelHarness h;
        AppModel &m = h.start();
        test::LogCapture log;
        m.setMemoryDraft(text);
        m.rememberDraft();
        EXPECT_TRUE(m.memories().isEmpty());
        EXPECT_TRUE(h.memoryStore.load().isEmpty());
        EXPECT_EQ(m.memoryDraft(), QString());
        // A post adds a log line of its own, so finding this one in front also fixes the order:
        // the refusal is posted first and the block logged after it.
        EXPECT_EQ(logLines(m).first(), u"Blocked sensitive-looking memory."_s);
        test::expectPosted(log, m,
                           u"I did not save that memory because it looks sensitive. Please do not store API keys, "
                           "passwords, private financial data, or secrets in Tavro memory."_s);
    }
    // The check looks for fixed spellings, and neither the hyphen in "api-key" nor the gap in
    // "pass word" belongs to one of them.
    EXPECT_FALSE(AppModel::looksLikeSensitiveMemory(u"api-key and pass word"_s));
}

TEST(Memories, UpdateChangesInPlaceAndRefusesBlankOrSensitiveText)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.remember(u"older"_s, UserMemoryEntry::Category::preferences);
    m.remember(u"newer"_s, UserMemoryEntry::Category::preferences);
    // The older entry is at index 1 because new memories go to the front. A copy is kept, as the
    // original changes with the update.
    const UserMemoryEntry older = m.memories()[1];

    // An update keeps the entry's place, id and creation time and replaces only text and category;
    // it does not count as a new memory that would move to the front.
    m.updateMemory(older, u"  changed "_s, UserMemoryEntry::Category::projectDetails);
    ASSERT_EQ(m.memories().size(), 2);
    EXPECT_EQ(m.memories()[1].id, older.id);
    EXPECT_EQ(m.memories()[1].createdAt, older.createdAt);
    EXPECT_EQ(m.memories()[1].text, u"changed"_s);
    EXPECT_EQ(m.memories()[1].category, UserMemoryEntry::Category::projectDetails);
    EXPECT_EQ(h.memoryStore.load(), m.memories());
    EXPECT_EQ(logLines(m).first(), u"Updated memory."_s);

    const QList<UserMemoryEntry> before = m.memories();
    // Both counts are taken before the two refused updates. The blank one adds nothing, so the
    // same line count still serves for the sensitive one.
    const qsizetype lines = m.logs().size();
    const qsizetype posts = m.messages().size();
    m.updateMemory(m.memories()[1], u"   "_s, UserMemoryEntry::Category::preferences);
    EXPECT_EQ(m.memories(), before);
    EXPECT_EQ(m.messages().size(), posts) << "blank text posts nothing";
    EXPECT_EQ(m.logs().size(), lines) << "blank text logs nothing";

    test::LogCapture log;
    m.updateMemory(m.memories()[1], u"my password"_s, UserMemoryEntry::Category::preferences);
    EXPECT_EQ(m.memories(), before);
    // A refused update logs nothing of its own: the only new line is the post's.
    const QString refusal = u"I did not update that memory because it looks sensitive."_s;
    // New lines stand at the front, so the slice as long as the growth of the log holds exactly
    // what the refusal added.
    EXPECT_EQ(logLines(m).mid(0, m.logs().size() - lines), QStringList{u"Assistant: "_s + refusal});
    test::expectPosted(log, m, refusal);
}

TEST(Memories, DeleteRemovesTheEntryAndAlwaysLogs)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.remember(u"keep"_s, UserMemoryEntry::Category::preferences);
    m.remember(u"drop"_s, UserMemoryEntry::Category::preferences);
    // Index 0 is "drop", the memory added last.
    m.deleteMemory(m.memories()[0]);
    ASSERT_EQ(m.memories().size(), 1);
    EXPECT_EQ(m.memories()[0].text, u"keep"_s);
    EXPECT_EQ(h.memoryStore.load(), m.memories());
    EXPECT_EQ(logLines(m).first(), u"Deleted one memory."_s);

    const qsizetype lines = m.logs().size();
    // This entry was never filed, so nothing is removed, yet the call still writes its log line. A
    // new log line is therefore no proof that a memory went away.
    m.deleteMemory(UserMemoryEntry::make(u"never there"_s, UserMemoryEntry::Category::preferences, h.clock.now()));
    EXPECT_EQ(m.memories().size(), 1);
    EXPECT_EQ(m.logs().size(), lines + 1);
}

} // namespace

namespace {

using HistoryState = TaskHistoryEntry::State;

// Returns the first entry with this title, or null if there is none. The pointer leads into the
// model's own list, so use it before anything changes the history.
const TaskHistoryEntry *historyEntryTitled(const AppModel &m, const QString &title)
{
    const auto found = std::ranges::find(m.taskHistory(), title, &TaskHistoryEntry::title);
    return found == m.taskHistory().cend() ? nullptr : &*found;
}

// Keeps the event loop running while it waits, without which no reply from the local server would
// be handled. Gives up after 10 seconds of real time and returns false; the manual clock stays
// where it is.
bool waitFor(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 10000);
}

} // namespace

// Every routine run has a history entry of its own, however it was started, and closes it
// with its own outcome.
TEST(RoutineHistory, EveryRunHasItsOwnEntry)
{
    // Three ways to start the same routine, each followed by the same checks. The routine has to
    // be enabled for the last of them, as the monitor passes over one that is off.
    const struct {
        const char *name;
        std::function<void(AppModel &, test::ModelHarness &)> run;
    } starts[] = {
        {"typed", [](AppModel &m, test::ModelHarness &) { m.submitUserText(u"run routine 1"_s, {}); }},
        {"from its row", [](AppModel &m, test::ModelHarness &) { m.runRoutine(m.routines()[0], true); }},
        {"offered by the monitor and confirmed",
         [](AppModel &m, test::ModelHarness &h) {
             h.clock.setNow(m.routines()[0].nextRunAt->addSecs(1));
             h.clock.advance(60s);
             // A failed assertion leaves only this lambda. The test itself goes on and then stops
             // at its wait for the completed status.
             ASSERT_TRUE(m.pendingConfirmation());
             const TaskHistoryEntry *offered = historyEntryTitled(m, u"Routine: Morning brief"_s);
             ASSERT_TRUE(offered);
             EXPECT_EQ(offered->state, HistoryState::waitingForConfirmation);
             m.confirmPendingTask();
         }},
    };
    for (const auto &start : starts) {
        SCOPED_TRACE(start.name);
        test::ModelHarness h;
        AppModel &m = startWith(h, {routine(u"Morning brief"_s, Schedule::dailyMorning, true, h.clock.now())},
                                localProvider(h));
        h.server.enqueue(streamedAnswer(u"Your priorities."_s));
        start.run(m, h);
        ASSERT_TRUE(waitFor([&] { return m.status() == AppStatus::completed; }));
        // The offered run opens its entry when the monitor makes the offer, and confirming it must
        // carry that entry on. A second entry for the run itself would make this count 2.
        ASSERT_EQ(m.taskHistory().size(), 1);
        EXPECT_EQ(m.taskHistory()[0].title, u"Routine: Morning brief"_s);
        EXPECT_EQ(m.taskHistory()[0].state, HistoryState::completed);
        EXPECT_EQ(m.taskHistory()[0].summary, u"Your priorities."_s);
        EXPECT_EQ(h.taskHistoryStore.load(), m.taskHistory()) << "saved";
    }
}

// A routine started while another task waits, is paused or streams an answer leaves that
// task's entry with what happened to it, and reports in its own.
TEST(RoutineHistory, ARoutineNeverWritesAnotherTasksEntry)
{
    // Each case brings the first task into a different state before the routine starts; the
    // callback is the step between the two requests. However far that task got, it must end as
    // cancelled with the same summary.
    const struct {
        const char *name;
        QString mode;
        QString request;
        std::function<void(AppModel &)> then;
        HistoryState state;
        QString summary;
    } others[] = {
        {"waiting for confirmation", u"Ask before actions"_s, u"open youtube"_s, [](AppModel &) {},
         HistoryState::cancelled, u"Cancelled: a newer request took its place."_s},
        // The run clears the pause, so the paused task can never resume.
        {"paused", u"Ask before actions"_s, u"open youtube"_s, [](AppModel &m) { m.pauseTask(); },
         HistoryState::cancelled, u"Cancelled: a newer request took its place."_s},
        {"a streaming question", u"Chat only"_s, u"Tell me a long story"_s, [](AppModel &) {},
         HistoryState::cancelled, u"Cancelled: a newer request took its place."_s},
    };
    for (const auto &other : others) {
        SCOPED_TRACE(other.name);
        test::ModelHarness h;
        test::ModelHarness::Given given = localProvider(h);
        given.safetyMode = other.mode;
        // With a manual schedule the monitor stays out of it, so the typed command is the only
        // thing that starts the routine.
        AppModel &m = startWith(h, {routine(u"Morning brief"_s, Schedule::manual, true, h.clock.now())}, given);
        // Only the chat question asks the provider. A reply queued for "open youtube" would still
        // be waiting when the routine sends its request and would be taken as the routine's
        // answer.
        const bool streams = other.mode == u"Chat only"_s;
        if (streams) {
            LocalHttpServer::Reply stalled = streamedAnswer(u"Once upon"_s);
            // Without its last chunk and with a stalled end, the answer cannot finish by itself,
            // so the question is still open when the routine takes over.
            stalled.chunks.removeLast();
            stalled.end = LocalHttpServer::Reply::End::stall;
            h.server.enqueue(stalled);
        }
        m.submitUserText(other.request, {});
        if (streams) {
            ASSERT_TRUE(waitFor([&] { return m.status() == AppStatus::working; })) << "the answer streams";
        }
        other.then(m);

        h.server.enqueue(streamedAnswer(u"Your priorities."_s));
        m.submitUserText(u"run routine 1"_s, {});
        // The first task was left waiting, paused or working, so a completed status can only come
        // from the routine.
        ASSERT_TRUE(waitFor([&] { return m.status() == AppStatus::completed; }));
        // The newest entry comes first: index 0 is the routine and index 1 the earlier request.
        // The routine's answer must appear in the former alone, and the cancelled task keeps its
        // own text and summary.
        ASSERT_EQ(m.taskHistory().size(), 2);
        EXPECT_EQ(m.taskHistory()[0].title, u"Routine: Morning brief"_s);
        EXPECT_EQ(m.taskHistory()[0].state, HistoryState::completed);
        EXPECT_EQ(m.taskHistory()[0].summary, u"Your priorities."_s);
        EXPECT_EQ(m.taskHistory()[1].userText, other.request);
        EXPECT_EQ(m.taskHistory()[1].state, other.state);
        EXPECT_EQ(m.taskHistory()[1].summary, other.summary);
    }
}
