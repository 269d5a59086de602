// Saves the main window with its inspector in three states as PNGs, for a look at them.
// Runs only when TAVRO_INSPECTOR_SCREENS names a folder (scripts/inspector-screenshots).

#include "views/mainwindow/ChatPanelView.h"
#include "windows/ChatWindowController.h"

#include "InspectorTestSupport.h"

#include <QDir>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using test::ModelProbe;
using Step = TaskRunStep::State;

namespace {

void save(QWidget *window, const QString &folder, const QString &name)
{
    // Handling one event can post others, such as a new layout after a resize, so several passes
    // let the window settle before it is grabbed.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(name + u".png"_s);
    // A picture that cannot be saved fails the test but does not stop it, so the remaining states
    // are still tried.
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

TEST(InspectorScreens, MainWindowInThreeStates)
{
    const QString folder = qEnvironmentVariable("TAVRO_INSPECTOR_SCREENS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set TAVRO_INSPECTOR_SCREENS to a folder to save the pictures";
    QDir().mkpath(folder);

    test::ModelHarness first;
    AppModel &fresh = first.start();
    {
        // The controller is given the first model and workspace and ends with this block, before
        // the second harness starts.
        ChatWindowController controller(fresh, first.workspace);
        QWidget *window = controller.panel();
        window->resize(1100, 900);
        window->show();
        save(window, folder, u"01-first-run"_s);
    }

    test::ModelHarness harness;
    // Onboarding is marked as done so that this window is past the first run, and the safety mode
    // is the one that asks, so the request below waits for a confirmation.
    AppModel &model = harness.start({.safetyMode = u"Ask before actions"_s, .onboardingCompleted = true});
    ModelProbe::setProviderTestStatus(model, u"Connected to the provider."_s);
    model.setShortcutStatus(u"Shortcuts ready: Ctrl+Alt+Space talks, M opens the minibar."_s);
    ChatWindowController controller(model, harness.workspace);
    QWidget *window = controller.panel();
    window->resize(1100, 900);
    window->show();
    model.submitUserText(u"search for local weather"_s, {});
    save(window, folder, u"02-waiting-for-confirmation"_s);

    // Copied before the cancel, so the edits below do not depend on what cancelling does to the
    // model's plan. The dereference relies on the submitted text having produced one.
    AgentTask task = *model.latestPlan();
    model.cancelPendingTask();
    task.steps = {u"Find the Files app"_s, u"Open it"_s, u"Wait until its window shows"_s,
                  u"Bring it to the front"_s, u"Confirm it is open"_s};
    task.requiresConfirmation = false;
    // The running state is written straight into the model's fields, so no task has to be carried
    // out for the picture.
    ModelProbe::set<AppModel::Field::latestPlan>(model, std::optional<AgentTask>(task));
    // Seven run steps stand against the five of the plan, the last two being extra: two are
    // completed, one is running and four are pending.
    ModelProbe::set<AppModel::Field::taskRunSteps>(
        model, QList<TaskRunStep>{test::runStep(u"Find the Files app"_s, Step::completed, u"Done"_s),
                                  test::runStep(u"Open it"_s, Step::completed, u"Done"_s),
                                  test::runStep(u"Wait until its window shows"_s, Step::running, u"Working"_s),
                                  test::runStep(u"Bring it to the front"_s, Step::pending, u"Waiting"_s),
                                  test::runStep(u"Confirm it is open"_s, Step::pending, u"Waiting"_s),
                                  test::runStep(u"Report back"_s, Step::pending, u"Waiting"_s),
                                  test::runStep(u"Tidy up"_s, Step::pending, u"Waiting"_s)});
    // Status and activity are set to agree with the running third step, so the window shows one
    // consistent state.
    ModelProbe::setStatus(model, AppStatus::working);
    ModelProbe::set<AppModel::Field::currentActivity>(model, std::optional<QString>(u"Waiting for the Files window to show"_s));
    save(window, folder, u"03-running"_s);
}

} // namespace
