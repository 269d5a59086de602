#include "DispatchFixture.h"

#include "support/LogCapture.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace tavro::test {
namespace {

const QString kBusOffText =
    u"Tavro needs the accessibility bus on before it can control the browser.\n\nDo this once:\n1. Open Safety in "
    "the main window.\n2. Click Grant Permission.\n3. If it stays off, turn on assistive technologies in the "
    "desktop's accessibility settings.\n4. Restart the browser, so its pages show on the accessibility bus.\n5. "
    "Reopen Tavro Agent, then run Inspect browser again."_s;

// A desktop where no screen reader has run: the accessibility bus is off, the editor the
// user works in is not on it (as a toolkit that joins only once the bus is on), and the
// checklist says control needs the bus, as the check at start found.
class FirstRequestWithTheBusOff : public DispatchTest {
public:
    void SetUp() override
    {
        DispatchTest::SetUp();
        addButton(u"Save"_s);
        editorPid = h.applications.front->processId;
        h.accessibility.trusted = false;
        h.accessibility.applications.clear();
        await(model->refreshComputerControlStatus(false));
        ASSERT_EQ(computerRow(), u"Needs permission"_s);
    }

    QString computerRow() const
    {
        const QList<ReadinessItem> items = model->readinessItems();
        const auto row =
            std::find_if(items.begin(), items.end(), [](const ReadinessItem &i) { return i.id == u"computer"_s; });
        return row == items.end() ? QString() : row->detail;
    }

    struct Run {
        std::optional<QDateTime> turnedOn; // when the bus first read on
        std::optional<QDateTime> firstInput; // when the first key or click went out
    };

    // The user asks and confirms; the clock moves until the task has ended. The editor joins
    // the bus `joinsAfter` after it turns on (never without); `during` runs once the bus is on.
    Run ask(const QString &request, std::optional<std::chrono::milliseconds> joinsAfter,
            const std::function<void()> &during = {})
    {
        Run run;
        const qsizetype prompts = h.accessibility.trustPrompts.size();
        model->submitUserText(request, {});
        if (model->pendingConfirmation())
            model->confirmPendingTask();
        const auto ended = [&] {
            const AppStatus s = model->status();
            return s == AppStatus::completed || s == AppStatus::failed || s == AppStatus::paused;
        };
        for (int tick = 0; tick < 1000 && !ended(); ++tick) {
            QCoreApplication::processEvents();
            if (!run.turnedOn && h.accessibility.trusted) {
                run.turnedOn = h.clock.now();
                if (during)
                    during();
            }
            if (run.turnedOn && joinsAfter && h.clock.now() >= run.turnedOn->addMSecs(joinsAfter->count()))
                h.accessibility.applications[editorPid] = app;
            if (!run.firstInput && !h.input.events.isEmpty())
                run.firstInput = h.clock.now();
            h.clock.advance(20ms);
        }
        EXPECT_TRUE(ended()) << "the task did not end";
        const QList<bool> &checks = h.accessibility.trustPrompts;
        askedToTurnOn = int(std::count(checks.begin() + prompts, checks.end(), true));
        return run;
    }

    qint64 editorPid = 0;
    int askedToTurnOn = 0; // checks of the last request that asked the desktop
};

struct BusCase {
    const char *name;
    QString request;
    bool turnsOn; // asking turns the bus on
    std::optional<std::chrono::milliseconds> joinsAfter; // when the editor joins it; never without
    QString answer;
};

void PrintTo(const BusCase &c, std::ostream *os)
{
    *os << c.name;
}

class FirstRequestOnTheBus : public FirstRequestWithTheBusOff, public testing::WithParamInterface<BusCase> {};

const QString kInspected =
    u"Visible UI elements in Editor:\n\n#1 Button: Save (clickable)\n\nTo click one, say: Click element 1."_s;
const QString kNothingListed = u"Visible UI elements in Editor:\n\nI did not find useful clickable elements in "
                               "Editor.\n\nTo click one, say: Click element 1."_s;
const QString kTyped = u"Typed into the focused field in Editor."_s;

INSTANTIATE_TEST_SUITE_P(
    Requests, FirstRequestOnTheBus,
    testing::Values(BusCase{"TypingEditorJoins", u"type hello world"_s, true, 600ms, kTyped},
                    BusCase{"TypingEditorNeverJoins", u"type hello world"_s, true, std::nullopt, kTyped},
                    BusCase{"TypingBusStaysOff", u"type hello world"_s, false, std::nullopt, kBusOffText},
                    BusCase{"InspectingEditorJoins", u"inspect ui"_s, true, 600ms, kInspected},
                    BusCase{"InspectingEditorNeverJoins", u"inspect ui"_s, true, std::nullopt, kNothingListed},
                    BusCase{"InspectingBusStaysOff", u"inspect ui"_s, false, std::nullopt, kBusOffText},
                    BusCase{"ShortcutEditorJoins", u"press ctrl a"_s, true, 600ms, u"Pressed ctrl+a in Editor."_s},
                    BusCase{"ClickEditorJoins", u"click element 1"_s, true, 600ms, u"Clicked Save in Editor."_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Where asking turns the bus on, the request goes on: typing reaches the editor and the
// inspection lists it, once it has joined the bus or, when it never does, after a bounded
// wait (its keys go by the X server all the same). Where the bus stays off, the request
// fails with the steps that turn it on, and nothing is sent. Either way the desktop is asked
// once, and the checklist beside the chat tells the same as the answer.
TEST_P(FirstRequestOnTheBus, GoesOnOnceTheBusTurnsOnAndFailsOnlyWhereItStaysOff)
{
    const BusCase &c = GetParam();
    h.accessibility.askingTurnsOn = c.turnsOn;
    LogCapture log;
    const QString permissionMessage = model->permissionMessage();

    const Run run = ask(c.request, c.joinsAfter);
    EXPECT_EQ(newestAssistantText(), std::optional<QString>(c.answer));
    EXPECT_EQ(askedToTurnOn, 1);
    EXPECT_EQ(computerRow(), c.turnsOn ? u"Control ready"_s : u"Needs permission"_s);
    if (c.request.startsWith(u"type"_s)) {
        EXPECT_EQ(h.input.typedText().join(QString()), c.turnsOn ? u"hello world"_s : QString());
    }
    if (!c.turnsOn) {
        EXPECT_TRUE(h.input.events.isEmpty());
        EXPECT_TRUE(model->permissionMessage().startsWith(u"Tavro needs the accessibility bus to inspect"_s));
        EXPECT_NE(model->permissionMessage(), permissionMessage);
        return;
    }
    EXPECT_EQ(model->permissionMessage(), permissionMessage);
    ASSERT_TRUE(run.turnedOn.has_value());
    if (run.firstInput) {
        // The step waited for the editor to join, and no longer than the wait.
        const qint64 waited = run.turnedOn->msecsTo(*run.firstInput);
        const qint64 wanted = c.joinsAfter ? c.joinsAfter->count() : AppModel::busJoinWait.count();
        EXPECT_GE(waited, wanted);
        EXPECT_LE(waited, wanted + 2 * ComputerControlService::busJoinPoll.count());
    }
    EXPECT_EQ(log.hasWarning(u"tavro.computercontrol"_s, {u"did not show on the accessibility bus"_s}),
              !c.joinsAfter);
}

// A pause while the request waits for the editor to join the bus ends it there: nothing is
// typed afterwards.
TEST_F(FirstRequestWithTheBusOff, APauseDuringTheWaitSendsNothing)
{
    h.accessibility.askingTurnsOn = true;
    ask(u"type hello world"_s, std::nullopt, [&] { model->submitUserText(u"pause"_s, {}); });
    h.clock.advance(AppModel::busJoinWait * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->status(), AppStatus::paused);
    EXPECT_TRUE(h.input.events.isEmpty());
    EXPECT_NE(newestAssistantText(), std::optional<QString>(u"Typed into the focused field in Editor."_s));
}

} // namespace
} // namespace tavro::test
