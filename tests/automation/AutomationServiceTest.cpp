/*
 * Checks how an application name becomes something the workspace opens. The name is first turned
 * into an identifier, the identifier is looked up among the workspace's applications, and .app
 * bundle paths are probed as files when that lookup finds nothing. The fake workspace records both
 * the files asked about and the applications opened, so a test can tell which route was taken.
 * Names are used as given, without trimming, and one containing a path separator fails before a
 * file is probed.
 */
#include "services/AutomationService.h"

#include "support/Coro.h"
#include "support/FakeWorkspace.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

// The service is built from the workspace, so the workspace has to be declared first. The home
// folder is a fixed text, which keeps the expected paths the same on every machine.
class AutomationServiceTest : public ::testing::Test {
protected:
    test::FakeWorkspace workspace;
    AutomationService service{workspace, u"/home/user"_s};
};

TEST_F(AutomationServiceTest, WellKnownBrowsersResolveByIdentifier)
{
    workspace.applications.insert(AutomationService::chromeIdentifier, u"/apps/chrome.desktop"_s);
    workspace.applications.insert(AutomationService::safariIdentifier, u"/apps/browser.desktop"_s);
    struct Case {
        QString name;
        QString identifier;
    } cases[] = {
        {u"Chrome"_s, AutomationService::chromeIdentifier},
        {u"CHROME"_s, AutomationService::chromeIdentifier},
        {u"Google Chrome"_s, AutomationService::chromeIdentifier},
        {u"safari"_s, AutomationService::safariIdentifier},
        {u"Web Browser"_s, AutomationService::safariIdentifier},
        {u"google chrome browser"_s, u"google chrome browser"_s},
        {u" chrome"_s, u" chrome"_s}, // no trimming
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutomationService::identifier(c.name), c.identifier) << c.name.toStdString();

    // The name becomes the Chrome identifier, which is registered above. The empty checkedFiles
    // shows that a successful lookup probes no bundle path.
    ASSERT_TRUE(test::await(service.openApplication(u"CHROME"_s)).has_value());
    EXPECT_EQ(workspace.openedApplications, QStringList{u"/apps/chrome.desktop"_s});
    EXPECT_TRUE(workspace.checkedFiles.isEmpty());
}

TEST_F(AutomationServiceTest, FallsBackToBundlesInTheApplicationFolders)
{
    workspace.existingFiles = {u"/System/Applications/Calculator.app"_s, u"/Applications/Utilities/Terminal.app"_s,
                               u"/home/user/Applications/Mine.app"_s,
                               u"/Applications/google chrome browser.app"_s};
    struct Case {
        QString name;
        QString location;
    } cases[] = {
        {u"Calculator"_s, u"/System/Applications/Calculator.app"_s},
        {u"Calculator.app"_s, u"/System/Applications/Calculator.app"_s},
        {u"Terminal"_s, u"/Applications/Utilities/Terminal.app"_s},
        {u"Mine"_s, u"/home/user/Applications/Mine.app"_s},
        {u"google chrome browser"_s, u"/Applications/google chrome browser.app"_s},
    };
    for (const Case &c : cases) {
        // The fake keeps adding to this list, so it is emptied to compare one name's result at a
        // time.
        workspace.openedApplications.clear();
        ASSERT_TRUE(test::await(service.openApplication(c.name)).has_value()) << c.name.toStdString();
        EXPECT_EQ(workspace.openedApplications, QStringList{c.location}) << c.name.toStdString();
    }
    // The suffix test is case-sensitive: "Calculator.app" above is taken as it is, while
    // "Notes.APP" still gets ".app" added.
    EXPECT_EQ(service.bundleCandidates(u"Notes.APP"_s).first(), u"/Applications/Notes.APP.app"_s);
}

TEST_F(AutomationServiceTest, IdentifierLookupComesFirstAndFailureKeepsTheName)
{
    // Both routes could answer this name, so the opened .desktop path shows which one wins.
    workspace.applications.insert(u"Calculator"_s, u"/usr/share/applications/calc.desktop"_s);
    workspace.existingFiles = {u"/System/Applications/Calculator.app"_s};
    ASSERT_TRUE(test::await(service.openApplication(u"Calculator"_s)).has_value());
    EXPECT_EQ(workspace.openedApplications, QStringList{u"/usr/share/applications/calc.desktop"_s});

    workspace.openSucceeds = false; // the workspace's answer is not looked at
    EXPECT_TRUE(test::await(service.openApplication(u"Calculator"_s)).has_value());

    const auto missing = test::await(service.openApplication(u"  No Such App "_s));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), AutomationError::appNotFound(u"  No Such App "_s));
    // The gap before "No" is three spaces: one from the sentence and two from the untrimmed name.
    EXPECT_EQ(missing.error().message(), u"Could not find the app named   No Such App ."_s);
    // Both Calculator calls were answered by the lookup, so all four probes belong to the missing
    // name.
    EXPECT_EQ(workspace.checkedFiles.size(), 4);
}

TEST_F(AutomationServiceTest, NameWithAPathSeparatorIsNeverAPath)
{
    // This is the path that plain joining would give, and the fake says it exists. The failure
    // therefore comes from the name itself and not from a missing file.
    workspace.existingFiles = {u"/Applications/../../tmp/evil.app"_s};
    const auto result = test::await(service.openApplication(u"../../tmp/evil"_s));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(workspace.checkedFiles.isEmpty());
    EXPECT_TRUE(workspace.openedApplications.isEmpty());
}

} // namespace
} // namespace tavro
