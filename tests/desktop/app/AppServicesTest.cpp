#include "AppServices.h"
#include "services/SafetyModeStore.h"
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
    QWidget window;
    window.setWindowTitle(u"Tavro services test"_s);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(services.computerControl().runningApplicationNames(20).isEmpty());
    EXPECT_FALSE(services.routines().load().isEmpty());

    saveSafetyMode(services.defaults(), SafetyMode::draftOnly);
    EXPECT_EQ(loadSafetyMode(services.defaults()), SafetyMode::draftOnly);
    EXPECT_TRUE(LogStore::applicationFolder().startsWith(home.path()));
}

} // namespace
