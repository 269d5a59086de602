/*
 * Builds the application's complete set of services on a running desktop and checks them from
 * outside. One test uses single services directly, the other runs the start-up load and reads the
 * resulting state from the model. In both, the temporary home is created before the services and
 * outlives them, so that the paths they work out lie inside it.
 */
#include "AppModel.h"
#include "AppServices.h"
#include "services/SafetyModeStore.h"
#include "platform/Folders.h"
#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// The whole composition root builds against the real desktop and its stores work in a
// home of the test's own.
TEST(AppServices, BuildsEveryServiceAndWritesOnlyInItsOwnFolders)
{
    TAVRO_REQUIRE_X_SERVER();
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    test::TempHome home;
    AppServices services;

    const AgentTask task = services.planner().plan(u"open Google Chrome"_s, SafetyMode::askBeforeActions);
    EXPECT_EQ(task.action.kind(), ActionKind::openApp);
    // A window of the test's own gives the list of running applications something to name, even on
    // an otherwise empty desktop.
    QWidget window;
    window.setWindowTitle(u"Tavro services test"_s);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(services.computerControl().runningApplicationNames(20).isEmpty());
    EXPECT_FALSE(services.routines().load().isEmpty());

    saveSafetyMode(services.defaults(), SafetyMode::draftOnly);
    EXPECT_EQ(loadSafetyMode(services.defaults()), SafetyMode::draftOnly);
    // Checking the start of the paths shows that the log and the documents folder follow the
    // temporary home, not the real one.
    EXPECT_TRUE(services.log().url().startsWith(home.path()));
    EXPECT_TRUE(services.folders().documents().startsWith(home.path()));
}

// The start-up load runs to its end on the real keyring, accessibility bus and login item.
TEST(AppServices, StartsTheModelOnTheRealDesktop)
{
    TAVRO_REQUIRE_X_SERVER();
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    test::TempHome home;
    AppServices services;
    // Saved before start(), so the model can only show this mode if the load reads the store.
    saveSafetyMode(services.defaults(), SafetyMode::askBeforeActions);
    test::await(services.start());

    const AppModel &model = services.model();
    EXPECT_EQ(model.safetyMode(), SafetyMode::askBeforeActions);
    EXPECT_EQ(model.apiKeyStatus(), u"No API key saved"_s) << "a fresh keyring item account";
    // The result depends on the desktop, so only the text for a check that never ran is ruled out;
    // the microphone line below does the same.
    EXPECT_NE(model.computerControlStatus(), u"Computer control not checked yet."_s);
    EXPECT_EQ(model.launchAtLoginStatus(), u"Tavro Agent is not set to open at login."_s);
    EXPECT_NE(model.microphonePermissionDetail(), u"Microphone permission not checked yet."_s);
    EXPECT_EQ(model.screenRecordingPermissionDetail(), u"Ready. This X11 session allows screen capture."_s);
    EXPECT_EQ(model.agentTools().size(), 10);
    EXPECT_TRUE(model.computerUseReport());
}

} // namespace
