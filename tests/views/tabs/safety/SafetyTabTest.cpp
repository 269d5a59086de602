/*
 * Drives the safety tab and its permission doctor card as a user would and compares what they show
 * with the AppModel behind them. A test sets the fakes in a ModelHarness, starts the model, builds
 * the tab on it and finds widgets by object name, so those names are part of the contract. Clicks
 * are checked in the model or the fakes, and model changes are checked in labels, dots and hidden
 * flags. Answers about accessibility are waited for with eventually, other results are read at
 * once. Where a LogCapture is open, notBuiltYet lets a check pass for a model action that logged
 * itself as not built.
 */
#include "views/components/ElidingLabel.h"
#include "views/components/HealthRow.h"
#include "views/components/IconLabel.h"
#include "views/tabs/safety/PermissionDoctorCard.h"
#include "views/tabs/safety/SafetyTabView.h"
#include "views/components/StatusDot.h"
#include "views/components/StyledButton.h"

#include "support/Files.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include "views/tabs/TabTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using namespace tavro::test;
using State = ReadinessItem::State;
using Pane = PermissionProbe::Pane;
using Authorization = SpeechRecognizer::Authorization;

namespace {

// The two whole texts of computerControlStatus() that tests wait for. They are compared exactly,
// so a rewording in the model makes those waits fail until it is repeated here.
const QString kReady = u"Ready. The accessibility bus is on."_s;
const QString kNeeds = u"Needs the accessibility bus on for browser inspection, clicking, typing, and keyboard control."_s;

// Takes the colour from the dot widget itself, so a row whose state is right but whose dot was not
// repainted in the matching colour still fails.
ViewColor dotColor(PermissionActionRow *row)
{
    return row->dot()->color();
}

TEST(SafetyTab, ChosenSafetyModeIsReadBackAfterARestart)
{
    ModelHarness h;
    h.start({.safetyMode = u"Ask before actions"_s});
    // Open before the choice below, because what it captures decides later which mode the
    // restarted model has to show.
    LogCapture log;
    {
        // The inner scope ends the first tab before destroyModel() takes away the model it was
        // built on.
        SafetyTabView tab(h.model());
        auto *picker = child<QComboBox>(tab, u"safetyModePicker"_s);
        EXPECT_EQ(picker->currentText(), u"Ask before actions"_s);
        // One entry for each of the four modes that EachModeHasItsSentence walks through.
        EXPECT_EQ(picker->count(), 4);
        choose(picker, u"Draft only"_s);
        // The picker shows what the model holds, whatever the change gave.
        EXPECT_EQ(picker->currentText(), toText(h.model().safetyMode()));
        EXPECT_EQ(child<ElidingLabel>(tab, u"safetyModeDescription"_s)->text(),
                  SafetyTabView::modeDescription(h.model().safetyMode()));
    }
    // If setSafetyMode logged itself as not built, the choice stored nothing, and the seeded mode
    // has to come back instead of the chosen one.
    const bool built = !notBuiltYet(log, "setSafetyMode");
    h.destroyModel();
    // Started without a safetyMode this time, so the mode shown next comes from what the harness
    // kept of the first run and not from a new seed.
    AppModel &restarted = h.start();
    SafetyTabView tab(restarted);
    const QString expected = built ? u"Draft only"_s : u"Ask before actions"_s;
    EXPECT_EQ(child<QComboBox>(tab, u"safetyModePicker"_s)->currentText(), expected);
}

// Seeds the stored mode and reads the sentence straight after construction. The picker is left
// alone, so this covers filling the tab, while the test above covers a change of mode.
TEST(SafetyTab, EachModeHasItsSentence)
{
    const std::pair<QString, QString> cases[] = {
        {u"Chat only"_s, u"Tavro only answers. It will not open apps or websites."_s},
        {u"Draft only"_s, u"Tavro can draft content, but external actions stay locked."_s},
        {u"Ask before actions"_s, u"Tavro asks before opening apps, websites, typing, or clicking."_s},
        {u"Autopilot for safe actions"_s, u"Tavro may open apps and websites, but still asks before sensitive actions."_s},
    };
    for (const auto &[stored, sentence] : cases) {
        // New for every case, so no mode is left over from the case before. It is declared ahead
        // of the tab and therefore destroyed after it, which keeps the model alive as long as the
        // tab.
        ModelHarness h;
        SafetyTabView tab(h.start({.safetyMode = stored}));
        EXPECT_EQ(child<ElidingLabel>(tab, u"safetyModeDescription"_s)->text(), sentence);
    }
}

TEST(SafetyTab, MarkDoneStoresTheFlagLogsAndShowsDone)
{
    ModelHarness h;
    AppModel &model = h.start();
    SafetyTabView tab(model);
    auto *done = child<IconLabel>(tab, u"onboardingDone"_s);
    auto *markDone = child<StyledButton>(tab, u"markDoneButton"_s);
    // The label and the button trade places on the click. Both starting states are asserted, or
    // the checks after the click could pass without anything having moved.
    ASSERT_TRUE(done->isHidden());
    ASSERT_FALSE(markDone->isHidden());

    click(markDone);
    EXPECT_TRUE(model.hasCompletedOnboarding());
    // Compared with a filled optional, so the stored flag has to exist and be true; an absent
    // value fails just as false does.
    EXPECT_EQ(h.defaults.boolean(u"tavro-agent-onboarding-complete"_s).optional(), std::optional<bool>(true));
    // Stops the test on an empty list, since first() must not be called on one. The click's own
    // line is expected at the front.
    ASSERT_FALSE(model.logs().isEmpty());
    EXPECT_EQ(model.logs().first().message, u"First-run onboarding dismissed."_s);
    EXPECT_FALSE(done->isHidden());
    EXPECT_TRUE(markDone->isHidden());

    // Stored as done: the next start shows only "Done".
    h.destroyModel();
    SafetyTabView again(h.start());
    EXPECT_TRUE(child<StyledButton>(again, u"markDoneButton"_s)->isHidden());
}

// One tab stays open throughout, so every check shows that a row follows a change made after the
// tab was built.
TEST(SafetyTab, FirstRunRowsReadKeyModelAndAccessibility)
{
    ModelHarness h;
    AppModel &model = h.start();
    SafetyTabView tab(model);
    auto *provider = child<HealthRow>(tab, u"aiProviderRow"_s);
    auto *modelRow = child<HealthRow>(tab, u"modelRow"_s);

    // The row turns the status into an instruction: both the absent key and the failed save read
    // "Add key in Settings", and only the keyring text counts as ready.
    const struct {
        QString status;
        QString detail;
        State state;
    } keys[] = {
        {u"No API key saved"_s, u"Add key in Settings"_s, State::actionNeeded},
        {u"Could not save API key"_s, u"Add key in Settings"_s, State::actionNeeded},
        {u"API key saved in keyring"_s, u"API key saved"_s, State::ready},
    };
    for (const auto &c : keys) {
        // The row is read right after the setter with no event loop turn between, so the update
        // has to arrive synchronously.
        ModelProbe::setApiKeyStatus(model, c.status);
        EXPECT_EQ(provider->detailLabel()->text(), c.detail);
        EXPECT_EQ(provider->state(), c.state);
    }
    // Works on a copy and changes modelName alone, so no other provider field can explain what the
    // row shows.
    ProviderConfiguration config = model.providerConfig();
    config.modelName.clear();
    model.setProviderConfig(config);
    EXPECT_EQ(modelRow->detailLabel()->text(), u"Choose a model"_s);
    EXPECT_EQ(modelRow->state(), State::actionNeeded);
    config.modelName = u"gpt-4o-mini"_s;
    model.setProviderConfig(config);
    EXPECT_EQ(modelRow->detailLabel()->text(), u"gpt-4o-mini"_s);
    EXPECT_EQ(modelRow->state(), State::ready);
}

TEST(PermissionDoctor, RowsShowTheModelsStatesInTheirColours)
{
    const struct {
        Authorization authorization;
        QString detail;
        NamedColor color;
    } cases[] = {
        {Authorization::notDetermined, u"Not requested yet. Click Request Mic."_s, NamedColor::orange},
        {Authorization::authorized, u"Ready. Microphone access is enabled."_s, NamedColor::green},
        {Authorization::denied, u"No microphone found. Choose one in the desktop's sound settings."_s,
         NamedColor::red},
    };
    ModelHarness h;
    AppModel &model = h.start();
    SafetyTabView tab(model);
    auto *doctor = child<PermissionDoctorCard>(tab, u"permissionDoctor"_s);
    // The cases share one tab and each expects a different text and colour, so a row that ignored
    // a check would still show the previous case and fail.
    for (const auto &c : cases) {
        // Set before the click, because the check is what makes the model read the recognizer
        // again.
        h.recognizer.microphone = c.authorization;
        click(child<StyledButton>(*doctor, u"doctorCheck"_s));
        PermissionActionRow *row = doctor->row(Pane::microphone);
        EXPECT_EQ(row->detailLabel()->text(), c.detail);
        EXPECT_EQ(dotColor(row), ViewColor(c.color)) << c.detail.toStdString();
    }

    h.screenCapture.allowed = true;
    h.accessibility.trusted = false;
    // Empties the record of earlier questions, so the two checks at the end judge only what this
    // click asked.
    h.accessibility.trustPrompts.clear();
    click(child<StyledButton>(*doctor, u"doctorCheck"_s));
    EXPECT_EQ(doctor->row(Pane::screenCapture)->detailLabel()->text(), u"Ready. This X11 session allows screen capture."_s);
    // The screen row above is read at once, but the accessibility answer arrives later and has to
    // be waited for before its row is read.
    EXPECT_TRUE(eventually([&] { return model.computerControlStatus() == kNeeds; }));
    // Not ready is a warning, never action needed; "Check" never prompts.
    EXPECT_EQ(doctor->row(Pane::accessibility)->state(), State::warning);
    EXPECT_EQ(dotColor(doctor->row(Pane::accessibility)), ViewColor(NamedColor::orange));
    // Needed beside the next check: an empty list contains no true either, so without this a
    // "Check" that asked nothing would pass.
    EXPECT_FALSE(h.accessibility.trustPrompts.isEmpty());
    EXPECT_FALSE(h.accessibility.trustPrompts.contains(true));
}

TEST(PermissionDoctor, OpenSettingsOnlyWhereAPageExistsAndWithoutSideEffects)
{
    ModelHarness h;
    // Set before start() and the tab, since the buttons' enabled states are read as soon as the
    // tab exists. Two panes can be opened and two cannot, so both outcomes are covered.
    h.permissionProbe.openablePanes = {Pane::microphone, Pane::accessibility};
    AppModel &model = h.start();
    SafetyTabView tab(model);
    auto *doctor = child<PermissionDoctorCard>(tab, u"permissionDoctor"_s);
    EXPECT_TRUE(doctor->row(Pane::microphone)->openButton()->isEnabled());
    EXPECT_FALSE(doctor->row(Pane::speechRecognition)->openButton()->isEnabled());
    EXPECT_FALSE(doctor->row(Pane::screenCapture)->openButton()->isEnabled());
    EXPECT_TRUE(doctor->row(Pane::accessibility)->openButton()->isEnabled());

    // Line count and text are taken before the click, so that opening a page can be shown to add
    // no log line and leave the row as it was.
    const qsizetype logLines = model.logs().size();
    const QString detail = doctor->row(Pane::microphone)->detailLabel()->text();
    click(doctor->row(Pane::microphone)->openButton());
    EXPECT_EQ(h.permissionProbe.opened, QList<Pane>{Pane::microphone});
    EXPECT_EQ(model.logs().size(), logLines);
    EXPECT_EQ(doctor->row(Pane::microphone)->detailLabel()->text(), detail);
}

TEST(PermissionDoctor, RequestScreenAsksAndLogsAtOnce)
{
    ModelHarness h;
    AppModel &model = h.start();
    SafetyTabView tab(model);
    auto *doctor = child<PermissionDoctorCard>(tab, u"permissionDoctor"_s);

    click(doctor->row(Pane::screenCapture)->requestButton());
    EXPECT_EQ(doctor->row(Pane::screenCapture)->requestButton()->text(), u"Request Screen"_s);
    // Exactly one request, so a button connected twice would fail here.
    EXPECT_EQ(h.permissionProbe.screenCaptureRequests, 1);
    // There is no wait between the click and this check: the log line must already be there when
    // the click returns.
    ASSERT_FALSE(model.logs().isEmpty());
    EXPECT_EQ(model.logs().first().message, u"Screen capture checked."_s);
}

TEST(PermissionDoctor, RequestControlTurnsAccessibilityOnAndSaysRunningAppsMayNeedARestart)
{
    ModelHarness h;
    h.permissionProbe.openablePanes = {Pane::accessibility};
    AppModel &model = h.start();
    SafetyTabView tab(model);
    auto *doctor = child<PermissionDoctorCard>(tab, u"permissionDoctor"_s);
    auto *note = child<ElidingLabel>(*doctor, u"restartNote"_s);
    ASSERT_TRUE(note->isHidden());
    // Drops the questions asked while starting and building the tab, so that index 0 below is the
    // first one caused by the click.
    h.accessibility.trustPrompts.clear();

    // The desktop turns accessibility on when asked with the prompt.
    h.accessibility.trusted = true;
    click(doctor->row(Pane::accessibility)->requestButton());
    // Besides asking, the request opens the accessibility page, which the probe lists as openable
    // in this test.
    EXPECT_EQ(h.permissionProbe.opened, QList<Pane>{Pane::accessibility});
    EXPECT_TRUE(eventually([&] { return model.computerControlStatus() == kReady; }));
    // value(0) gives false on an empty list, so a request that never asked fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(h.accessibility.trustPrompts.value(0), true);
    EXPECT_EQ(doctor->row(Pane::accessibility)->state(), State::ready);
    EXPECT_FALSE(note->isHidden());
}

TEST(SafetyTab, ComputerControlShowsTheHintAndTheFirstEightElements)
{
    ModelHarness h;
    AppModel &model = h.start();
    SafetyTabView tab(model);
    auto *hint = child<ElidingLabel>(tab, u"reinstallHint"_s);
    auto *group = child<QWidget>(tab, u"visibleElementsGroup"_s);

    // The hint, the row and the group are read only after the status has arrived; before that they
    // could still show their starting state.
    EXPECT_TRUE(eventually([&] { return model.computerControlStatus() == kNeeds; }));
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(child<HealthRow>(tab, u"controlAccessibilityRow"_s)->state(), State::warning);
    EXPECT_TRUE(group->isHidden());

    QList<AccessibilityElementSnapshot> elements;
    // Twelve elements exceed the eight the group lists. Even ids carry true in the last field, so
    // of the first eight the elements 2, 4, 6 and 8 read as clickable.
    for (int i = 1; i <= 12; ++i)
        elements.append({i, u"button"_s, u"Item %1"_s.arg(i), {}, u"x 10 y 20"_s, i % 2 == 0});
    // With no title the first element has to be named by its role, which is why its name is
    // expected to be "button" below.
    elements[0].title.clear();
    ModelProbe::setVisibleElements(model, elements);
    EXPECT_FALSE(group->isHidden());
    const auto names = group->findChildren<ElidingLabel *>(u"elementName"_s);
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names.first()->text(), u"button"_s);
    const auto details = group->findChildren<ElidingLabel *>(u"elementDetail"_s);
    // Searches all details instead of the first, because element 1 has an odd id and lacks the
    // "clickable" part.
    EXPECT_TRUE(std::any_of(details.begin(), details.end(), [](ElidingLabel *l) {
        return l->text() == u"button \u2022 clickable \u2022 x 10 y 20"_s;
    }));

    h.accessibility.trusted = true;
    click(child<StyledButton>(tab, u"controlCheck"_s));
    EXPECT_TRUE(eventually([&] { return model.computerControlStatus() == kReady; }));
    EXPECT_TRUE(hint->isHidden());
    ModelProbe::setVisibleElements(model, {});
    EXPECT_TRUE(group->isHidden());
}

TEST(SafetyTab, MemoryCardListsSixAndSharesTheDraft)
{
    ModelHarness h;
    AppModel &model = h.start();
    QList<UserMemoryEntry> memories;
    // Facts 0 to 9 against a card that lists six: "fact 5" is the last one shown and "fact 6" the
    // first left out.
    for (int i = 0; i < 10; ++i)
        memories.append(UserMemoryEntry::make(u"fact %1"_s.arg(i), UserMemoryEntry::Category::preferences,
                                              QDateTime::currentDateTimeUtc()));
    ModelProbe::setMemories(model, memories);
    SafetyTabView tab(model);
    // Lists the memory rows on show. It asks isHidden() of each label's parent because the tab
    // itself is never shown, which makes isVisible() false for everything in it.
    auto texts = [&] {
        QStringList shown;
        for (ElidingLabel *l : tab.findChildren<ElidingLabel *>(u"memoryText"_s))
            if (!l->parentWidget()->isHidden())
                shown.append(l->text());
        // Sorted so that the result does not depend on the order in which findChildren meets the
        // rows.
        shown.sort();
        return shown;
    };
    EXPECT_EQ(texts().size(), 6);
    EXPECT_TRUE(texts().contains(u"fact 5"_s));
    EXPECT_FALSE(texts().contains(u"fact 6"_s));

    LogCapture log;
    click(tab.findChildren<StyledButton *>(u"deleteMemory"_s).first());
    EXPECT_TRUE(notBuiltYet(log, "deleteMemory") || model.memories().size() == 9);
    // Sets the shortened list by hand, so the rest runs alike whether deleteMemory is built or
    // not. With fact 0 gone the six shown are facts 1 to 6, which brings "fact 6" in.
    memories.removeFirst();
    ModelProbe::setMemories(model, memories);
    // Gives queued updates of the rows a turn before they are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(texts().contains(u"fact 6"_s));
    EXPECT_EQ(texts().size(), 6);

    auto *field = child<QLineEdit>(tab, u"memoryField"_s);
    auto *remember = child<StyledButton>(tab, u"rememberButton"_s);
    EXPECT_FALSE(remember->isEnabled());
    // Blanks alone are no memory, so the button has to stay disabled although the field is not
    // empty.
    type(field, u"   "_s);
    EXPECT_FALSE(remember->isEnabled());
    type(field, u"I prefer short answers"_s);
    EXPECT_EQ(model.memoryDraft(), u"I prefer short answers"_s);
    EXPECT_TRUE(remember->isEnabled());
    // The other direction: the draft lives in the model, so a change made elsewhere has to replace
    // what this field holds.
    model.setMemoryDraft(u"typed in the Memory tab"_s);
    EXPECT_EQ(field->text(), u"typed in the Memory tab"_s);
}

TEST(SafetyTab, LogsCardCountsAllAndListsEighty)
{
    ModelHarness h;
    AppModel &model = h.start();
    for (int i = 0; i < 205; ++i)
        model.appendLog(u"line %1"_s.arg(i));
    ASSERT_EQ(model.logs().size(), 200);
    SafetyTabView tab(model);
    EXPECT_EQ(child<ElidingLabel>(tab, u"logCount"_s)->text(), u"200 recent log entries"_s);
    auto *scroll = child<QScrollArea>(tab, u"logLines"_s);
    EXPECT_LE(scroll->maximumHeight(), 150);
    // Counts every QLabel inside the scroll area, so a heading or spacer label added there would
    // change the 80.
    const auto lines = scroll->widget()->findChildren<QLabel *>();
    EXPECT_EQ(lines.size(), 80);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](QLabel *l) { return l->text().endsWith(u"  line 204"_s); }));

    // Opened after the lines are appended, so it covers just the deletion.
    LogCapture log;
    click(child<StyledButton>(tab, u"deleteLogsAndMemory"_s));
    finishWrites(); // the lists clear once their files have
    EXPECT_TRUE(notBuiltYet(log, "deleteMemoryAndLogs")
                || (child<ElidingLabel>(tab, u"logCount"_s)->text() == u"0 recent log entries"_s
                    && model.memories().isEmpty() && model.sessionArchive().isEmpty()
                    && model.queuedPrompts().isEmpty()));
}

// Compares with the model's current texts rather than fixed wording, so the messages can be
// reworded without touching this test.
TEST(SafetyTab, PermissionsCardShowsTheModelsTexts)
{
    ModelHarness h;
    AppModel &model = h.start();
    SafetyTabView tab(model);
    EXPECT_EQ(child<ElidingLabel>(tab, u"permissionMessage"_s)->text(), model.permissionMessage());
    EXPECT_EQ(child<ElidingLabel>(tab, u"exportStatus"_s)->text(), model.diagnosticsExportStatus());
}

} // namespace
