// Saves the chat tab's cards and task panels as PNGs for a look; runs only when
// TAVRO_CHAT_PANELS_SCREENS names the output folder (scripts/chat-panels-screenshots).
#include "views/chat/ChatPanelsSupport.h"

#include "views/mainwindow/ChatPanelView.h"
#include "views/chat/ChatView.h"
#include "windows/ChatWindowController.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tavro::test {
namespace {

using F = AppModel::Field;

class ChatPanelsScreens : public TabTest {};

// One model and one window go through all the shots in order, so each picture builds on the state
// the steps before it left; moving or dropping a step changes the later ones.
TEST_F(ChatPanelsScreens, Save)
{
    const QString folder = qEnvironmentVariable("TAVRO_CHAT_PANELS_SCREENS");
    // The skip returns from the test body here, before a harness or window is built.
    if (folder.isEmpty())
        GTEST_SKIP() << "no output folder";
    // Missing parent folders are made too, and an existing folder is fine. The result is not
    // checked here: a folder that could not be made shows up as a failed save in shoot.
    QDir().mkpath(folder);

    ModelHarness harness;
    AppModel &model = harness.start({.safetyMode = u"Ask before actions"_s});
    // Declared after the harness, so it is destroyed first, while the model it was given still
    // exists.
    ChatWindowController controller(model, harness.workspace);
    QWidget *window = controller.panel();
    window->resize(1100, 820);
    window->show();
    auto shoot = [&](const QString &name, bool toBottom = false) {
        settle();
        if (toBottom) {
            // The cast gives null when another screen is showing; the shot is then taken without
            // scrolling.
            if (auto *chat = qobject_cast<ChatView *>(controller.view()->screen())) {
                harness.clock.advance(0ms);
                settle();
                // The maximum depends on the laid-out height of the transcript, so it is read only
                // after settling; read earlier, it could stop short of the newest card.
                QScrollBar *bar = chat->transcript()->verticalScrollBar();
                bar->setValue(bar->maximum());
            }
            settle();
        }
        const QString path = QDir(folder).filePath(name + u".png"_s);
        // EXPECT rather than ASSERT: one failed save fails the test but the remaining shots are
        // still taken.
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
        std::printf("%s\n", qPrintable(path));
    };

    shoot(u"01-first-run"_s);
    window->resize(window->minimumSizeHint().width(), 820);
    shoot(u"01b-first-run-narrow"_s);
    // Back to full width, which all later shots share.
    window->resize(1100, 820);

    model.setHasCompletedOnboarding(true);
    model.submitUserText(u"open safari"_s, {});
    shoot(u"02-waiting-for-confirmation"_s, true);

    model.confirmPendingTask();
    harness.clock.advance(150ms);
    shoot(u"03-running-task"_s, true);

    // Ends the task started above before its fields are overwritten by hand.
    model.stopAll();
    using Kind = BrowserResultCandidate::Kind;
    // Written straight into the model, so no browser is needed. The first title is overlong to
    // show how a row copes with it.
    ModelProbe::set<F::browserCandidates>(
        model, QList<BrowserResultCandidate>{
                   {1, 12, u"Example Domain - a very long page title that does not fit on one line of the panel"_s,
                    Kind::searchResult, true},
                   {2, 18, u"Example Domain"_s, Kind::website, true},
                   {3, 23, u"Quarterly report.pdf"_s, Kind::document, true},
                   {4, 31, u"Launch video"_s, Kind::media, true},
                   {5, 40, u"Accept cookies"_s, Kind::pageControl, true},
                   {6, 41, u"Sixth result"_s, Kind::website, true},
                   {7, 42, u"Seventh result"_s, Kind::website, true},
               });
    // With no steps left, shot 04 shows the results without the earlier task's progress.
    ModelProbe::set<F::taskRunSteps>(model, QList<TaskRunStep>{});
    shoot(u"04-browser-results"_s, true);

    // One step in each of five states, the running one with a title long enough to need more than
    // a line.
    ModelProbe::set<F::taskRunSteps>(
        model, QList<TaskRunStep>{
                   {QUuid::createUuid(), u"Understand the request"_s, u"Done"_s, TaskRunStep::State::completed},
                   {QUuid::createUuid(),
                    u"Open the browser and find the search field, then type the query and wait for the page to "
                    u"finish loading before reading the results"_s,
                    u"Working"_s, TaskRunStep::State::running},
                   {QUuid::createUuid(), u"Read the results"_s, u"Waiting"_s, TaskRunStep::State::pending},
                   {QUuid::createUuid(), u"Ask before opening one"_s, u"Paused"_s, TaskRunStep::State::blocked},
                   {QUuid::createUuid(), u"Save a note"_s, u"Failed"_s, TaskRunStep::State::failed},
               });
    ModelProbe::set<F::activeTaskTitle>(model, std::optional<QString>(u"Search the web for AI automation tools"_s));
    ModelProbe::setStatus(model, AppStatus::working);
    controller.view()->setSelectedTab(PanelTab::tasks);
    shoot(u"05-tasks-tab"_s);
}

} // namespace
} // namespace tavro::test
