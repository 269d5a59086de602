/*
 * Drives AppModel through whole requests: recognising control words, planning and previewing by
 * safety mode, confirming, running, ending and recording history. A test that needs a model builds
 * a ModelHarness, whose start call returns the model and whose fakes stand in for the clock,
 * mouse, windows and accessibility. TaskProbe sets up states and calls steps directly where
 * submitted text is not the point. Model time moves when a test advances the harness clock, so
 * delays are checked to the millisecond, while chat answers come from a local HTTP server and need
 * the Qt event loop to run.
 */
#include "pipeline/TaskProbe.h"

#include "support/Coro.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::TaskProbe;

namespace {

// Makes a step with a new random id, so tests compare title, state and detail and not whole steps.
// The state comes before the detail here but after it in TaskRunStep.
TaskRunStep step(const QString &title, TaskRunStep::State state, const QString &detail)
{
    return TaskRunStep{QUuid::createUuid(), title, detail, state};
}

TEST(PipelineCommands, StopAndPauseWordsMatchOnlyWhole)
{
    struct Case {
        QString text;
        bool stop;
        bool pause;
    };
    // The whole text has to be a known phrase once spaces, line feeds, quotes and end punctuation
    // around it are gone: "stop!" and the quoted "emergency stop" match, while "stop it" and
    // "please stop" do not.
    const Case cases[] = {
        {u"stop!"_s, true, false},          {u" cancel "_s, true, false},     {u"stop talking."_s, true, false},
        {u"\n\"emergency stop\"\n"_s, true, false}, {u"stop it"_s, false, false}, {u"please stop"_s, false, false},
        {u"take over."_s, false, true},      {u"let me take over"_s, false, true}, {u" pause task "_s, false, true},
        {u"continue"_s, false, false},       {u"Stop"_s, false, false}, // the caller lower-cases
        {u"pause the music"_s, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AppModel::isStopCommand(c.text), c.stop) << c.text.toStdString();
        EXPECT_EQ(AppModel::isPauseCommand(c.text), c.pause) << c.text.toStdString();
    }
}

TEST(PipelinePreview, ReadsLineByLineAndEndsWithTheStepsOrTheirHeading)
{
    // The values are set by hand so that the expected text can be written out in full; the risk
    // sentence follows from riskLevel and the steps are numbered from 1.
    AgentTask task = AgentTask::make(u"open files"_s, u"I will open Files."_s, {u"Find Files"_s, u"Open it"_s},
                                     action::OpenApp{u"Files"_s});
    task.requiredTools = {u"Apps"_s, u"Cursor"_s};
    task.expectedResult = u"Files is open."_s;
    task.fallback = u"Open it yourself."_s;
    task.riskLevel = AgentTask::RiskLevel::medium;
    EXPECT_EQ(AppModel::actionPreview(task),
              u"I will open Files.\n\nIntent: "_s + toText(task.category) +
                  u"\nRisk: Medium - Touches apps, files, UI, typing, clicking, or saved local data.\nTools: Apps, "
                  "Cursor\nExpected result: Files is open.\nFallback: Open it yourself.\n\nPlan:\n1. Find Files\n2. Open it"_s);

    // Empty lists keep their labels: "Tools: " stands with nothing after it and the text ends at
    // "Plan:".
    task.steps.clear();
    task.requiredTools.clear();
    EXPECT_TRUE(AppModel::actionPreview(task).endsWith(u"\nTools: \nExpected result: Files is open."
                                                       "\nFallback: Open it yourself.\n\nPlan:\n"_s));
    // The steps are still empty from above, so this preview too ends at its heading, which now
    // asks for confirmation.
    task.requiresConfirmation = true;
    task.riskLevel = AgentTask::RiskLevel::high;
    const QString confirm = AppModel::actionPreview(task);
    EXPECT_TRUE(confirm.endsWith(u"\n\nBefore I do it, please confirm:\n"_s));
    EXPECT_TRUE(confirm.contains(
        u"\nRisk: High - Could send, publish, buy, delete, change accounts, or expose private data.\n"_s));
}

// A request in each safety mode, up to the point where the executor takes over.
TEST(PipelinePlanning, EachSafetyModePlansPreviewsAndRecords)
{
    // One row per mode: the action the same request is planned as, whether a preview is posted,
    // and the status and history entry it is left with. Both chat modes turn "open safari" into a
    // chat answer.
    struct Case {
        QString mode;
        ActionKind action;
        bool preview;
        AppStatus status;
        TaskHistoryEntry::State entry;
        QString summary;
    };
    // Without a provider key an answer fails at once, which shows the answer really ran.
    const QString kNoKey = u"Your API key is missing. Open Settings in the main window, choose a provider, paste the "
                           "API key, then press Save and Test."_s;
    const Case cases[] = {
        {u"Chat only"_s, ActionKind::chatOnly, false, AppStatus::failed, TaskHistoryEntry::State::failed, kNoKey},
        {u"Draft only"_s, ActionKind::chatOnly, false, AppStatus::failed, TaskHistoryEntry::State::failed, kNoKey},
        {u"Ask before actions"_s, ActionKind::openApp, true, AppStatus::waitingForConfirmation,
         TaskHistoryEntry::State::waitingForConfirmation, u"Waiting for your confirmation."_s},
        {u"Autopilot for safe actions"_s, ActionKind::openApp, true, AppStatus::working,
         TaskHistoryEntry::State::running, u"Running now."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        test::ModelHarness h;
        AppModel &m = h.start({.safetyMode = c.mode});
        m.submitUserText(u"  open safari \n"_s, {});

        ASSERT_TRUE(m.latestPlan());
        EXPECT_EQ(m.latestPlan()->action.kind(), c.action);
        ASSERT_GE(m.messages().size(), 2);
        EXPECT_EQ(m.messages()[1].role, ChatMessage::Role::user);
        EXPECT_EQ(m.messages()[1].content, u"open safari"_s);
        // One message is there before the request, so the user's is number 1 and the reply number
        // 2. Without a preview that reply is the failure text, the same string as the history
        // summary.
        ASSERT_EQ(m.messages().size(), 3);
        EXPECT_EQ(m.messages()[2].content, c.preview ? AppModel::actionPreview(*m.latestPlan()) : c.summary);
        EXPECT_EQ(m.status(), c.status);
        if (c.status == AppStatus::waitingForConfirmation) {
            EXPECT_FALSE(m.currentActivity());
            EXPECT_EQ(m.pendingConfirmation(), m.latestPlan());
        } else {
            EXPECT_FALSE(m.pendingConfirmation());
        }
        ASSERT_EQ(m.taskHistory().size(), 1);
        EXPECT_EQ(m.taskHistory()[0].state, c.entry);
        EXPECT_EQ(m.taskHistory()[0].summary, c.summary);
        EXPECT_EQ(m.taskHistory()[0].title, m.latestPlan()->explanation);
        // What the store loads back must match the model's list, so the latest state was saved and
        // not just shown.
        EXPECT_EQ(h.taskHistoryStore.load(), m.taskHistory());
        EXPECT_TRUE(test::logLines(m).contains(u"User: open safari"_s));
    }
}

TEST(PipelineConfirmation, ConfirmRunsTheTaskAndCancelEndsIt)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
    m.submitUserText(u"open safari"_s, {});
    ASSERT_TRUE(m.pendingConfirmation());
    const QString explanation = m.pendingConfirmation()->explanation;
    m.pauseTask();
    ASSERT_TRUE(m.isTaskPaused());

    // The summary "Confirmed by user and running." is replaced by "Running now." within the same
    // call, so it can be seen just by listening to the changes.
    QStringList summaries;
    QObject::connect(&m, &AppModel::changed, &m, [&](AppModel::Field f) {
        if (f == AppModel::Field::taskHistory)
            summaries.append(m.taskHistory()[0].summary);
    });
    m.confirmPendingTask();
    EXPECT_FALSE(m.pendingConfirmation());
    EXPECT_FALSE(m.isTaskPaused()) << "a pause pressed while waiting does not end the confirmed task";
    EXPECT_FALSE(m.isTaskStopped());
    EXPECT_EQ(m.taskHistory()[0].state, TaskHistoryEntry::State::running);
    EXPECT_TRUE(summaries.contains(u"Confirmed by user and running."_s));
    EXPECT_EQ(m.taskHistory()[0].summary, u"Running now."_s) << "the confirmed task started running";
    EXPECT_TRUE(test::logLines(m).contains(u"User confirmed task: "_s + explanation));

    const qsizetype before = m.messages().size();
    m.confirmPendingTask();
    EXPECT_EQ(m.messages().size(), before) << "confirm without a pending task does nothing";

    // The first model is already running its task, so cancelling before the run needs a fresh one.
    test::ModelHarness g;
    AppModel &n = g.start({.safetyMode = u"Ask before actions"_s});
    n.submitUserText(u"open safari"_s, {});
    n.cancelPendingTask();
    EXPECT_FALSE(n.pendingConfirmation());
    EXPECT_EQ(n.status(), AppStatus::idle);
    EXPECT_EQ(n.messages().last().content, u"Cancelled. I did not take that action."_s);
    EXPECT_EQ(n.taskHistory()[0].state, TaskHistoryEntry::State::cancelled);
    EXPECT_EQ(n.taskHistory()[0].summary, u"Cancelled before running."_s);
    EXPECT_EQ(test::logLines(n).last(), u"User cancelled pending task."_s);
}

// Once a task has ended, later controls leave its entry as it ended.
TEST(PipelineHistory, AFinishedTaskKeepsItsOutcome)
{
    // Each row ends the waiting task in its own way and names the state and summary that must then
    // stay.
    struct Case {
        const char *name;
        std::function<void(AppModel &)> end;
        TaskHistoryEntry::State state;
        QString summary;
    };
    const Case cases[] = {
        {"completed", [](AppModel &m) { TaskProbe::complete(m, u"Opened Web Browser."_s); },
         TaskHistoryEntry::State::completed, u"Opened Web Browser."_s},
        {"failed", [](AppModel &m) { TaskProbe::fail(m, u"Web Browser is missing."_s); },
         TaskHistoryEntry::State::failed, u"Web Browser is missing."_s},
        {"cancelled", [](AppModel &m) { m.cancelPendingTask(); }, TaskHistoryEntry::State::cancelled,
         u"Cancelled before running."_s},
        {"stopped", [](AppModel &m) { m.stopAll(); }, TaskHistoryEntry::State::cancelled, u"Stopped by user."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ModelHarness h;
        AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
        m.submitUserText(u"open safari"_s, {});
        c.end(m);
        // All three controls are pressed after the end. A stop or cancel on a waiting task writes
        // its own summary, as the last two rows show, and here none of them may do so.
        m.pauseTask();
        m.stopAll();
        m.cancelPendingTask();
        ASSERT_EQ(m.taskHistory().size(), 1);
        EXPECT_EQ(m.taskHistory()[0].state, c.state);
        EXPECT_EQ(m.taskHistory()[0].summary, c.summary);
        EXPECT_EQ(h.taskHistoryStore.load(), m.taskHistory());
    }
}

TEST(PipelineHistory, The101stPlanDropsTheOldestEntry)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
    // Requests are numbered 1 to 101, and each adds an entry although none is confirmed. The list
    // holds the newest 100 with the newest first, so it runs from 101 down to 2 and number 1 is
    // gone.
    for (int i = 1; i <= 101; ++i)
        m.submitUserText(u"open safari %1"_s.arg(i), {});
    ASSERT_EQ(m.taskHistory().size(), 100);
    EXPECT_EQ(m.taskHistory().first().userText, u"open safari 101"_s);
    EXPECT_EQ(m.taskHistory().last().userText, u"open safari 2"_s);
    EXPECT_EQ(h.taskHistoryStore.load(), m.taskHistory());
}

TEST(PipelineControls, StopBlocksUnfinishedStepsAndOutlivesAPendingReset)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    TaskProbe::setSteps(m, {step(u"a"_s, TaskRunStep::State::completed, u"Done"_s),
                            step(u"b"_s, TaskRunStep::State::running, u"Working"_s),
                            step(u"c"_s, TaskRunStep::State::pending, u"Waiting"_s)});
    TaskProbe::setCursor(m, true, QPointF(1, 1), h.clock.now());
    TaskProbe::complete(m, u"Done."_s); // arms a 4 s reset
    // Completing marks the steps done, so the unfinished ones are put back, and the status is set
    // to working again. The reset armed by the completion is still pending when the stop comes.
    TaskProbe::setSteps(m, {step(u"a"_s, TaskRunStep::State::completed, u"Done"_s),
                            step(u"b"_s, TaskRunStep::State::running, u"Working"_s),
                            step(u"c"_s, TaskRunStep::State::pending, u"Waiting"_s)});
    TaskProbe::setStatus(m, AppStatus::working);
    TaskProbe::setCursor(m, true, QPointF(1, 1), h.clock.now());

    m.stopAll();
    EXPECT_EQ(m.status(), AppStatus::stopped);
    EXPECT_TRUE(m.isTaskStopped());
    EXPECT_FALSE(m.aiCursorVisible());
    EXPECT_FALSE(m.currentActivity());
    EXPECT_EQ(m.voiceTurnState(), VoiceTurnState::stopped);
    EXPECT_EQ(m.voiceHint(), u"Stopped."_s);
    ASSERT_EQ(m.taskRunSteps().size(), 3);
    // A finished step keeps its state and detail; the running and the pending one are both marked
    // blocked.
    EXPECT_EQ(m.taskRunSteps()[0].state, TaskRunStep::State::completed);
    EXPECT_EQ(m.taskRunSteps()[0].detail, u"Done"_s);
    for (int i : {1, 2}) {
        EXPECT_EQ(m.taskRunSteps()[i].state, TaskRunStep::State::blocked);
        EXPECT_EQ(m.taskRunSteps()[i].detail, u"Stopped by user"_s);
    }
    EXPECT_EQ(m.messages().last().content, u"Stopped. You are in control."_s);
    EXPECT_EQ(test::logLines(m).last(), u"Emergency stop pressed."_s);

    // Ten seconds is well past the 4 second reset, which would have set the status to idle.
    h.clock.advance(10s);
    EXPECT_EQ(m.status(), AppStatus::stopped) << "the reset armed before the stop was cancelled";
}

TEST(PipelineControls, PauseWithNothingRunningAndResume)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.submitUserText(u"continue"_s, {});
    EXPECT_EQ(m.messages().last().content, u"There is no paused task to resume."_s);

    TaskProbe::setSteps(m, {step(u"a"_s, TaskRunStep::State::running, u"Working"_s)});
    // The capital is fine here although isPauseCommand alone takes lower case: submitUserText
    // lowers the text first. CONTINUE below relies on the same.
    m.submitUserText(u"Pause"_s, {});
    EXPECT_EQ(m.status(), AppStatus::paused);
    EXPECT_TRUE(m.isTaskPaused());
    EXPECT_EQ(m.voiceHint(), u"Paused."_s);
    EXPECT_EQ(m.taskRunSteps()[0].state, TaskRunStep::State::blocked);
    EXPECT_EQ(m.taskRunSteps()[0].detail, u"Paused"_s);
    EXPECT_EQ(m.messages().last().content,
              u"Paused. Move the real mouse or press Stop anytime. Say Continue when you want me to resume."_s);
    EXPECT_EQ(test::logLines(m).last(), u"Task paused."_s);

    m.submitUserText(u"CONTINUE"_s, {});
    // No task waits for confirmation, so continuing has nothing to return to and the model goes
    // idle, asking for the next command.
    EXPECT_EQ(m.status(), AppStatus::idle);
    EXPECT_FALSE(m.isTaskPaused());
    EXPECT_EQ(m.messages().last().content,
              u"Ready. Please give the next command or repeat the task you want me to continue."_s);
    EXPECT_EQ(test::logLines(m).last(), u"Task resume requested."_s);
    for (const ChatMessage &message : m.messages())
        EXPECT_NE(message.role, ChatMessage::Role::user) << "commands add no user message";
}

TEST(PipelineControls, TheRealMouseTakesOverOnlyPastTheLimitAndOnceArmed)
{
    // armedInSeconds sets how far ahead of the clock the mouse check starts to count; 0 means it
    // counts already.
    struct Case {
        const char *name;
        QPointF mouse;
        AppStatus status;
        bool visible;
        int armedInSeconds;
        bool pauses;
    };
    const QPointF base(100, 100);
    // The limit is a straight-line distance and must be exceeded. Moving 57 both ways gives the
    // root of 57 * 57 + 57 * 57 = 6498, about 80.6, which pauses though neither axis reaches 80.
    const Case cases[] = {
        {"exactly 80 points", base + QPointF(80, 0), AppStatus::working, true, 0, false},
        {"80.1 points", base + QPointF(80.1, 0), AppStatus::working, true, 0, true},
        {"diagonal past 80", base + QPointF(57, 57), AppStatus::working, true, 0, true},
        {"before arming", base + QPointF(200, 0), AppStatus::working, true, 1, false},
        {"not working", base + QPointF(200, 0), AppStatus::thinking, true, 0, false},
        {"cursor hidden", base + QPointF(200, 0), AppStatus::working, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ModelHarness h;
        AppModel &m = h.start();
        TaskProbe::setStatus(m, c.status);
        TaskProbe::setCursor(m, c.visible, base, h.clock.now().addSecs(c.armedInSeconds));
        h.screens.mouse = c.mouse;
        m.pauseIfUserMovedMouse();
        EXPECT_EQ(m.status() == AppStatus::paused, c.pauses);
        EXPECT_EQ(test::logLines(m).contains(u"Task paused because the real mouse moved."_s), c.pauses);
    }
}

TEST(PipelineCursor, MovesIn25FramesAndStopsWithinOneOnPause)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    h.screens.mouse = QPointF(200, 300);
    QList<QPointF> positions;
    QObject::connect(&m, &AppModel::changed, &m, [&](AppModel::Field f) {
        if (f == AppModel::Field::aiCursorPosition)
            positions.append(m.aiCursorPosition());
    });
    TaskProbe::startCursor(m, 4); // 4 % 3 = 1: (+150, +30)
    // Thirty ticks of 12 ms are more than the 25 frames need, so a surplus frame would show in the
    // count.
    for (int i = 0; i < 30; ++i)
        h.clock.advance(12ms);
    ASSERT_EQ(positions.size(), 26) << "the first placement, then 25 frames";
    // The cursor first appears at the mouse position moved by (+24, -24). Frame 0 repeats that
    // point and frame 24 is the target, so 24 steps cover the way from (224, 276) to (350, 330).
    EXPECT_EQ(positions[0], QPointF(224, 276));
    EXPECT_EQ(positions[1], QPointF(224, 276)) << "frame 0 is the start";
    EXPECT_EQ(positions.last(), QPointF(350, 330));

    positions.clear();
    TaskProbe::startCursor(m, 0); // to (290, 260) from where it stands
    h.clock.advance(12ms);
    h.clock.advance(12ms);
    m.pauseTask();
    const qsizetype seen = positions.size();
    // A full move takes 25 * 12 = 300 ms, so one more second would bring the remaining frames if
    // the pause had not ended it.
    h.clock.advance(1s);
    EXPECT_EQ(positions.size(), seen) << "no frame after the pause";
    EXPECT_NE(m.aiCursorPosition(), QPointF(290, 260));
}

TEST(PipelineCountdown, CountsDownOneSecondApartThenRefreshes)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    QStringList shown;
    QObject::connect(&m, &AppModel::changed, &m, [&](AppModel::Field f) {
        if (f == AppModel::Field::currentActivity && m.currentActivity())
            shown.append(*m.currentActivity());
    });
    TaskProbe::startCountdown(m, 3, u"Click the target text field now. I will type in 3 seconds."_s);
    // The starting text is reported twice before any time passes. The two later ticks add the
    // texts for 2 and 1, which makes the 4 checked below; nothing is shown for 0.
    EXPECT_EQ(shown, (QStringList{u"Click the target text field now. I will type in 3 seconds."_s,
                                  u"Click the target text field now. I will type in 3 seconds."_s}));
    h.clock.advance(999ms);
    EXPECT_EQ(shown.size(), 2);
    h.clock.advance(1ms);
    EXPECT_EQ(shown.last(), u"Click the target text field now. I will type in 2 seconds."_s);
    h.clock.advance(1s);
    EXPECT_EQ(shown.last(), u"Click the target text field now. I will type in 1 seconds."_s);
    // trustPrompts gets an entry for an accessibility check, true if it asked for the system
    // prompt. Taking the size first lets mid(checks) look just at the checks made after the last
    // tick.
    const qsizetype checks = h.accessibility.trustPrompts.size();
    h.clock.advance(1s);
    EXPECT_EQ(shown.size(), 4);
    ASSERT_GT(h.accessibility.trustPrompts.size(), checks) << "the status is refreshed after the last tick";
    EXPECT_FALSE(h.accessibility.trustPrompts.mid(checks).contains(true)) << "without the system prompt";

    shown.clear();
    TaskProbe::startCountdown(m, 3, u"Typing in 3 seconds."_s);
    h.clock.advance(1s);
    // Counted before the stop, so neither the stop itself nor the five seconds after it may add a
    // check.
    const qsizetype stopChecks = h.accessibility.trustPrompts.size();
    m.stopAll();
    EXPECT_FALSE(m.currentActivity());
    h.clock.advance(5s);
    EXPECT_EQ(h.accessibility.trustPrompts.size(), stopChecks) << "a stopped countdown refreshes nothing";
    EXPECT_EQ(shown, (QStringList{u"Typing in 3 seconds."_s, u"Typing in 3 seconds."_s, u"Typing in 2 seconds."_s}));
}

TEST(PipelineLookups, BrowserResultsByNumberKindOrNone)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    using Kind = BrowserResultCandidate::Kind;
    QList<BrowserResultCandidate> five;
    const std::pair<QString, Kind> rows[] = {{u"Cats"_s, Kind::searchResult},
                                             {u"Best website builders"_s, Kind::searchResult},
                                             {u"Example Domain"_s, Kind::website},
                                             {u"Report"_s, Kind::document},
                                             {u"Clip"_s, Kind::media}};
    int id = 0;
    // The values in braces are evaluated left to right, so ++id happens before id + 10: the first
    // row gets 1 and 11, the last 5 and 15.
    for (const auto &[title, kind] : rows)
        five.append(BrowserResultCandidate{++id, id + 10, title, kind, true});
    TaskProbe::setCandidates(m, five);

    auto byIndex = test::await(TaskProbe::resolveCandidate(m, 4, std::nullopt));
    ASSERT_TRUE(byIndex);
    EXPECT_EQ(byIndex->title, u"Report"_s);
    // Case is ignored, and the word is looked for in the title as well as in the kind. "Best
    // website builders" therefore wins over Example Domain, the first row whose kind is website.
    auto website = test::await(TaskProbe::resolveCandidate(m, std::nullopt, u"WebSite"_s));
    ASSERT_TRUE(website);
    EXPECT_EQ(website->title, u"Best website builders"_s) << "title and kind tested on each in list order";
    // A number that is not on the list falls back to the kind when one is given; with neither
    // given, the first result is taken.
    auto missingWithKind = test::await(TaskProbe::resolveCandidate(m, 7, u"media"_s));
    ASSERT_TRUE(missingWithKind);
    EXPECT_EQ(missingWithKind->title, u"Clip"_s);
    auto first = test::await(TaskProbe::resolveCandidate(m, std::nullopt, std::nullopt));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 1);

    // An unknown number with no kind has nothing to fall back on and ends in an error that carries
    // its own domain and code.
    auto missing = test::await(TaskProbe::resolveCandidate(m, 7, std::nullopt));
    ASSERT_FALSE(missing) << "result 7 of 5 is not result 1";
    const AppModelError *error = missing.error().as<AppModelError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, u"TavroAgent.BrowserCandidate"_s);
    EXPECT_EQ(error->code, 1);
    EXPECT_EQ(error->description, u"I could not find a labeled browser result yet."_s);
}

TEST(PipelineLookups, BrowserResultsInspectTheFrontApplicationWhenNoneAreKnown)
{
    test::ModelHarness h;
    AppModel &m = h.start({.accessibilityTrusted = false});
    // With no results stored, the lookup has to inspect the browser first. Accessibility is not
    // trusted here, so that inspection fails, and its ComputerControlError comes through in place
    // of the "no labeled result" error.
    auto result = test::await(TaskProbe::resolveCandidate(m, std::nullopt, std::nullopt));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().as<ComputerControlError>()) << result.error().message().toStdString();
    EXPECT_TRUE(m.browserCandidates().isEmpty());
}

TEST(PipelineLookups, NotesCountFromOneNewestFirst)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    auto none = TaskProbe::resolveNote(m, std::nullopt);
    ASSERT_FALSE(none);
    ASSERT_TRUE(none.error().as<AppModelError>()) << none.error().message().toStdString();
    EXPECT_EQ(none.error().as<AppModelError>()->code, 1);
    EXPECT_EQ(none.error().message(), u"There are no saved Tavro Agent notes yet."_s);

    // Both notes are saved past the model, straight through the writer, so the lookup must read
    // the folder again to find them.
    ASSERT_TRUE(h.noteWriter.save(u"Older"_s, u"one"_s, h.clock.now().addSecs(-60)));
    ASSERT_TRUE(h.noteWriter.save(u"Newer"_s, u"two"_s, h.clock.now()));
    auto newest = TaskProbe::resolveNote(m, std::nullopt);
    ASSERT_TRUE(newest) << newest.error().message().toStdString();
    EXPECT_EQ(newest->title, m.recentNotes().first().title);
    EXPECT_EQ(m.recentNotes().size(), 2);

    // 0 and 3 lie just outside the valid numbers 1 and 2. Code 2 tells this case from having no
    // notes at all, which is code 1.
    for (int n : {0, 3}) {
        auto out = TaskProbe::resolveNote(m, n);
        ASSERT_FALSE(out);
        ASSERT_TRUE(out.error().as<AppModelError>());
        EXPECT_EQ(out.error().as<AppModelError>()->code, 2);
        EXPECT_EQ(out.error().message(), u"I could not find note #%1."_s.arg(n));
    }
}

TEST(PipelineBrowser, EveryWayOfAskingForTheBrowserOpensTheDefaultOne)
{
    const QList<SkillCard> &cards = SkillCard::defaults();
    // The card's own prompt is used as one of the requests, so a change to its wording is tested
    // too. It must be found before openAppCard is dereferenced below.
    const auto openAppCard =
        std::find_if(cards.begin(), cards.end(), [](const SkillCard &c) { return c.id == u"open-app"_s; });
    ASSERT_NE(openAppCard, cards.end());
    for (const QString &request :
         {u"open the browser"_s, u"open browser"_s, u"Open web browser"_s, openAppCard->prompt, u"open safari"_s}) {
        SCOPED_TRACE(request.toStdString());
        test::ModelHarness h;
        h.workspace.applications.insert(AutomationService::safariIdentifier, u"/apps/firefox-esr.desktop"_s);
        AppModel &m = h.start({.safetyMode = toText(SafetyMode::autopilotSafe)});
        m.submitUserText(request, {});
        // Gives the task up to 200 * 100 ms = 20 s of model time. The loop stops as soon as the
        // status leaves working, because completed would itself turn to idle 4 s later.
        for (int i = 0; i < 200 && m.status() == AppStatus::working; ++i)
            h.clock.advance(100ms);
        EXPECT_EQ(m.status(), AppStatus::completed);
        EXPECT_EQ(h.workspace.openedApplications, QStringList{u"/apps/firefox-esr.desktop"_s});
        EXPECT_EQ(m.messages().last().content, u"Opened Web Browser."_s);
    }
}

TEST(PipelineEnds, CompleteThenANewRequestCancelsTheReset)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
    TaskProbe::setSteps(m, {step(u"a"_s, TaskRunStep::State::running, u"Working"_s)});
    TaskProbe::complete(m, u"Opened Files."_s);
    EXPECT_EQ(m.status(), AppStatus::completed);
    EXPECT_EQ(m.taskRunSteps()[0].state, TaskRunStep::State::completed);
    EXPECT_EQ(m.taskRunSteps()[0].detail, u"Done"_s);
    EXPECT_EQ(test::logLines(m).last(), u"Completed: Opened Files."_s);
    // 3 s and then 2 s more pass the 4 s mark, so a reset still armed would have cleared the
    // waiting status.
    h.clock.advance(3s);
    m.submitUserText(u"open safari"_s, {});
    EXPECT_EQ(m.status(), AppStatus::waitingForConfirmation);
    h.clock.advance(2s);
    EXPECT_EQ(m.status(), AppStatus::waitingForConfirmation) << "the reset was cancelled";

    test::ModelHarness g;
    AppModel &n = g.start();
    TaskProbe::complete(n, u"Done."_s);
    // Success is shown for 4 s and failure for 8 s; each is checked 1 ms before its end and at it.
    g.clock.advance(3999ms);
    EXPECT_EQ(n.status(), AppStatus::completed);
    g.clock.advance(1ms);
    EXPECT_EQ(n.status(), AppStatus::idle);
    TaskProbe::fail(n, u"No."_s);
    g.clock.advance(7999ms);
    EXPECT_EQ(n.status(), AppStatus::failed);
    g.clock.advance(1ms);
    EXPECT_EQ(n.status(), AppStatus::idle);
}

TEST(PipelineEnds, AFailureInLiveTalkEndsLiveTalk)
{
    // A failure leaves listening and live talk off, and the steps, message and log come out the
    // same whether live talk was on or not.
    for (bool liveTalk : {false, true}) {
        SCOPED_TRACE(liveTalk);
        test::ModelHarness h;
        AppModel &m = h.start();
        TaskProbe::setConversationMode(m, liveTalk);
        TaskProbe::setSteps(m, {step(u"a"_s, TaskRunStep::State::pending, u"Waiting"_s)});
        TaskProbe::fail(m, u"It broke."_s);
        EXPECT_EQ(m.status(), AppStatus::failed);
        EXPECT_FALSE(m.isConversationMode());
        EXPECT_FALSE(m.isListening());
        EXPECT_EQ(m.messages().last().content, u"It broke."_s);
        EXPECT_EQ(m.taskRunSteps()[0].state, TaskRunStep::State::failed);
        EXPECT_EQ(m.taskRunSteps()[0].detail, u"Failed"_s);
        EXPECT_EQ(test::logLines(m).last(), u"Failed: It broke."_s);
    }
}

TEST(PipelineEnds, AMissingAccessibilityPermissionIsExplained)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const qsizetype checks = h.accessibility.trustPrompts.size();
    // The hint "x" does not show up in the message below: a missing permission gets the full setup
    // steps, while elementNotFound further down is followed by the hint passed in.
    test::await(TaskProbe::failComputerControl(m, ComputerControlError::accessibilityPermissionMissing(), u"x"_s));
    EXPECT_EQ(m.status(), AppStatus::failed);
    EXPECT_TRUE(h.accessibility.trustPrompts.mid(checks).contains(true))
        << "the permission state is read with the system prompt";
    EXPECT_TRUE(m.permissionMessage().startsWith(u"Tavro needs the accessibility bus to inspect browser results"_s));
    EXPECT_EQ(m.messages().last().content,
              u"Tavro needs the accessibility bus on before it can control the browser.\n\nDo this once:\n1. "
              "Open Safety in the main window.\n2. Click Grant Permission.\n3. If it stays off, turn on assistive "
              "technologies in the desktop's accessibility settings.\n4. Restart the browser, so its pages show on "
              "the accessibility bus.\n5. Reopen Tavro Agent, then run Inspect browser again."_s);

    test::await(TaskProbe::failComputerControl(m, ComputerControlError::elementNotFound(4), u"Try again."_s));
    EXPECT_EQ(m.messages().last().content,
              ComputerControlError::elementNotFound(4).message() + u" Try again."_s);

    // A permission error is also recognised from its wording alone, in either case, but it takes
    // more than the word accessibility.
    EXPECT_TRUE(TaskProbe::isPermissionError(AppModelError{u"X"_s, 1, u"needs the ACCESSIBILITY BUS on now"_s}));
    EXPECT_FALSE(TaskProbe::isPermissionError(AppModelError{u"X"_s, 1, u"Accessibility is off"_s}));
}

TEST(PipelineSteps, StepUpdatesIgnoreIndexesOutsideTheList)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    TaskProbe::setSteps(m, {step(u"a"_s, TaskRunStep::State::pending, u"Waiting"_s)});
    // The list has one step, so 1 is just past the end and -1 before the start. The valid index 0
    // then shows that updates do work.
    TaskProbe::updateStep(m, 1, TaskRunStep::State::running, u"Working"_s);
    TaskProbe::updateStep(m, -1, TaskRunStep::State::running, u"Working"_s);
    EXPECT_EQ(m.taskRunSteps()[0].state, TaskRunStep::State::pending);
    TaskProbe::updateStep(m, 0, TaskRunStep::State::running, u"Working"_s);
    EXPECT_EQ(m.taskRunSteps()[0].state, TaskRunStep::State::running);

    EXPECT_TRUE(TaskProbe::showsAICursor(action::OpenApp{u"Files"_s}));
    EXPECT_TRUE(TaskProbe::showsAICursor(action::SaveLastAssistantMessage{}));
    EXPECT_FALSE(TaskProbe::showsAICursor(action::ChatOnly{}));
    EXPECT_FALSE(TaskProbe::showsAICursor(action::ReadNote{std::nullopt}));
}

} // namespace

namespace {

using test::LocalHttpServer;

// The model on the harness's local server as its chat provider, with a stored key.
AppModel &startAnswering(test::ModelHarness &h, const QString &mode)
{
    return h.start({.providerKey = u"sk-pipeline-test"_s,
                    .providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                            h.server.baseAddress(u"/v1/"_s)},
                    .safetyMode = mode});
}

// Builds a streamed chat reply with one piece of text. With ends false there is no closing [DONE]
// and the connection stalls, which keeps a task running for as long as a test needs. The content
// goes into the JSON unescaped, so it must hold no quotes, backslashes or line breaks.
LocalHttpServer::Reply answer(const QString &content, bool ends = true)
{
    const QByteArray event = "data: {\"choices\":[{\"delta\":{\"content\":\"" + content.toUtf8() + "\"}}]}\n\n";
    LocalHttpServer::Reply reply = LocalHttpServer::chunked(200, ends ? QList<QByteArray>{event, "data: [DONE]\n\n"}
                                                                      : QList<QByteArray>{event});
    if (!ends)
        reply.end = LocalHttpServer::Reply::End::stall;
    return reply;
}

// Runs the Qt event loop for up to 10 s of real time, and returns false if done does not hold by
// then. The model's clock stands still meanwhile, so cursor moves and countdowns need runUntil.
bool waitFor(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 10000);
}

// Serves the local server and moves the model's clock through cursor moves and
// countdowns, 50 ms at a time, until `done` holds.
bool runUntil(test::ModelHarness &h, const std::function<bool()> &done)
{
    // 400 ticks of 50 ms give 20 s of model time, with up to 20 ms of real time before each one
    // for the server and queued events.
    for (int tick = 0; tick < 400; ++tick) {
        if (QTest::qWaitFor(done, 20))
            return true;
        h.clock.advance(50ms);
    }
    // The last advance comes after the last check, so done is asked once more.
    return done();
}

} // namespace

// A task that a dictation's request replaced is closed as cancelled, not left running.
TEST(PipelineHistory, ATaskCancelledByADictationIsClosed)
{
    test::ModelHarness h;
    AppModel &m = startAnswering(h, u"Chat only"_s);
    // This answer never finishes, so the first task is still running when the dictation comes in.
    h.server.enqueue(answer(u"Once upon"_s, false));
    m.submitUserText(u"Tell me a long story"_s, {});
    ASSERT_TRUE(waitFor([&] { return m.status() == AppStatus::working; }));
    ASSERT_EQ(m.taskHistory()[0].summary, u"Running now."_s);

    m.startListening();
    QCoreApplication::processEvents();
    h.recognizer.deliver({SpeechRecognitionUpdate{u"what time is it"_s, true}, std::nullopt});
    // The dictated text first has to reach typedMessage, which the waiting here makes sure of
    // before it is sent.
    ASSERT_TRUE(waitFor([&] { return m.typedMessage() == u"what time is it"_s; }));
    h.server.enqueue(answer(u"Noon."_s));
    m.stopListeningAndSend();
    ASSERT_TRUE(waitFor([&] { return m.status() == AppStatus::completed; }));
    ASSERT_EQ(m.taskHistory().size(), 2);
    // Newest first: the dictated request is entry 0 and the story it replaced is entry 1.
    EXPECT_EQ(m.taskHistory()[0].userText, u"what time is it"_s);
    EXPECT_EQ(m.taskHistory()[0].state, TaskHistoryEntry::State::completed);
    EXPECT_EQ(m.taskHistory()[1].userText, u"Tell me a long story"_s);
    EXPECT_EQ(m.taskHistory()[1].state, TaskHistoryEntry::State::cancelled);
    EXPECT_EQ(m.taskHistory()[1].summary, u"Cancelled: a newer request took its place."_s);
    EXPECT_EQ(h.taskHistoryStore.load(), m.taskHistory());
}

// Nothing runs while a task waits for confirmation: pausing and continuing leave it
// waiting, shown, and still ready to confirm.
TEST(PipelineControls, PauseAndContinueLeaveAWaitingConfirmationWaiting)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
    m.submitUserText(u"open youtube"_s, {});
    ASSERT_TRUE(m.pendingConfirmation());
    m.submitUserText(u"pause"_s, {});
    EXPECT_EQ(m.status(), AppStatus::paused);
    EXPECT_TRUE(m.pendingConfirmation());
    // Unlike a continue with no waiting task, which ends in idle, this one goes back to waiting
    // for the same task.
    m.submitUserText(u"continue"_s, {});
    EXPECT_EQ(m.status(), AppStatus::waitingForConfirmation);
    ASSERT_TRUE(m.pendingConfirmation());
    EXPECT_EQ(m.messages().last().content, u"Ready. The waiting task still needs your confirmation."_s);
    EXPECT_EQ(m.taskHistory()[0].state, TaskHistoryEntry::State::waitingForConfirmation);
    EXPECT_EQ(m.taskHistory()[0].summary, u"Waiting for your confirmation."_s);

    m.confirmPendingTask();
    ASSERT_TRUE(runUntil(h, [&] { return m.status() == AppStatus::completed; }));
    EXPECT_EQ(h.workspace.openedUrls.size(), 1);
    EXPECT_EQ(m.taskHistory()[0].state, TaskHistoryEntry::State::completed);
}

// "Your last answer" is the newest answer, not the preview that the copy or save task
// itself posted just before it ran.
TEST(PipelineAnswers, YourLastAnswerIsTheAnswerNotTheTasksOwnPreview)
{
    test::ModelHarness h;
    AppModel &m = startAnswering(h, u"Autopilot for safe actions"_s);
    h.server.enqueue(answer(u"Tea is a drink."_s));
    m.submitUserText(u"What is tea?"_s, {});
    ASSERT_TRUE(waitFor([&] { return m.status() == AppStatus::completed; }));

    m.submitUserText(u"Copy your last answer to the clipboard"_s, {});
    // Either way is fine here: if the mode asks first, the task is confirmed so that it runs.
    if (m.pendingConfirmation())
        m.confirmPendingTask();
    ASSERT_TRUE(runUntil(h, [&] { return m.status() == AppStatus::completed; }));
    EXPECT_EQ(h.pasteboard.text, u"Tea is a drink."_s);

    m.submitUserText(u"Save your last answer as a note"_s, {});
    if (m.pendingConfirmation())
        m.confirmPendingTask();
    ASSERT_TRUE(runUntil(h, [&] { return m.status() == AppStatus::completed; }));
    const auto notes = h.noteWriter.listNotes(8);
    ASSERT_TRUE(notes && !notes->isEmpty());
    const auto body = h.noteWriter.read(notes->first(), 12'000);
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->contains(u"Tea is a drink."_s)) << body->toStdString();
    // Previews carry an "Intent:" line, as actionPreview builds them, so its absence shows that
    // the answer was saved and not the preview.
    EXPECT_FALSE(body->contains(u"Intent:"_s)) << "not the preview";
}

// A note number is the one the user said, up to 64 bits, also in what the user reads.
TEST(PipelineLookups, ANoteNumberIsTheOneTheUserSaid)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Autopilot for safe actions"_s});
    ASSERT_TRUE(h.noteWriter.save(u"Only"_s, u"one"_s, h.clock.now()));
    // 4294967298 is 2 to the power 32 plus 2, so 32 bits would turn it into 2. There is no note 2
    // either, so it is the number in the message that proves nothing was cut off.
    m.submitUserText(u"read note 4294967298"_s, {});
    if (m.pendingConfirmation())
        m.confirmPendingTask();
    ASSERT_TRUE(waitFor([&] { return m.status() == AppStatus::failed; }));
    EXPECT_TRUE(m.messages().last().content.startsWith(u"I could not find note #4294967298."_s))
        << m.messages().last().content.toStdString();
}

// A browser-result number is the one the user said, up to 64 bits: beyond 32 bits it is
// no result on the page, not one whose number it wraps around to.
TEST(PipelineLookups, ABrowserResultNumberIsTheOneTheUserSaid)
{
    test::ModelHarness h;
    AppModel &m = h.start(
        {.safetyMode = u"Autopilot for safe actions"_s, .accessibilityTrusted = true, .frontApplication = u"Browser"_s});
    // The page and the window are both stored under the front application's process id, which ties
    // them together for the inspection.
    const qint64 pid = h.applications.front->processId;
    auto page = test::FakeElement::make(u"AXApplication"_s, u"Browser"_s);
    std::shared_ptr<test::FakeElement> links[2];
    for (int i = 0; i < 2; ++i) {
        links[i] = test::FakeElement::make(u"AXLink"_s, u"Search result %1 www.example.com"_s.arg(i + 1));
        links[i]->pressable().at(100, 100 + 40 * i, 300, 20);
        page->add(links[i]);
    }
    h.accessibility.applications[pid] = page;
    h.windows.windows = QList<WindowInfo>{WindowInfo{u"Browser"_s, u"Results"_s, 0, pid, QRectF(0, 0, 1280, 800)}};

    m.submitUserText(u"inspect browser"_s, {});
    if (m.pendingConfirmation())
        m.confirmPendingTask();
    ASSERT_TRUE(runUntil(h, [&] { return m.status() == AppStatus::completed; }));
    ASSERT_EQ(m.browserCandidates().size(), 2) << "result 2 is on the page";
    // Lets the 4 s reset after the completed inspection run out, so the next request starts from
    // idle.
    h.clock.advance(5s);

    // 4294967298 is 2 in 32 bits.
    m.submitUserText(u"open result 4294967298"_s, {});
    if (m.pendingConfirmation())
        m.confirmPendingTask();
    ASSERT_TRUE(runUntil(h, [&] { return m.status() == AppStatus::failed; }));
    EXPECT_TRUE(m.messages().last().content.startsWith(u"I could not find a labeled browser result yet."_s))
        << m.messages().last().content.toStdString();
    // Link 2 is the one that a wrapped number would have picked; it was not pressed, and no input
    // event was sent either.
    EXPECT_EQ(links[1]->presses, 0);
    EXPECT_TRUE(h.input.events.isEmpty());
}
