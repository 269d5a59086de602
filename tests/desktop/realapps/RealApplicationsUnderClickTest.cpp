/*
 * Runs chosen desktop tests a second time under click-to-focus. Each test here passes a test's
 * name to one helper, which brings up an X server, then a window manager on it, then this same
 * binary filtered to that single test. The child process gets its display and a marker variable
 * through its environment, and its exit code and printed summary decide the result here.
 */
#include "support/BareXServer.h"
#include "support/Desktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// The session's window manager gives the focus to the window under the pointer. These run a
// test of RealApplications (or of its suite with the accessibility bus off) again, in a
// process of its own, on an X server of its own whose window manager gives the focus only on
// a click, as many desktops do.
class RealApplicationsUnderClickToFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_X_SERVER();
        TAVRO_REQUIRE_DESKTOP_SERVICES();
        // The child process inherits this variable, so a test of this fixture that is run there
        // skips instead of starting yet another server and process.
        if (qEnvironmentVariableIsSet("TAVRO_TEST_FOCUS_MODEL"))
            GTEST_SKIP() << "already under a window manager of the test's own";
    }

    // `test` and `suite` must match an existing test exactly, as they become the filter
    // `suite.test`. A failed ASSERT returns only from this helper, so a caller should do nothing
    // after it that relies on success.
    void runUnderClickToFocus(const char *test, const char *suite = "RealApplications")
    {
        // The order of the locals matters: they are destroyed in reverse, so the child and the
        // window manager end before the configuration folder is removed and the server goes.
        BareXServer server;
        ASSERT_TRUE(server.ready());
        QTemporaryDir folder;
        // The session's window manager as scripts/test starts it, but for its focus model.
        const QByteArray config = "<?xml version=\"1.0\"?>\n<JWM>\n  <FocusModel>click</FocusModel>\n"
                                  "  <Tray x=\"0\" y=\"-1\" autohide=\"off\"><TaskList/><Dock/></Tray>\n</JWM>\n";
        QFile own(folder.filePath(u"jwmrc"_s));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly) && own.write(config) == config.size());
        // Closing flushes what QFile still buffers, so the window manager reads the whole
        // configuration.
        own.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, QString::fromLatin1(server.display()));
        environment.insert(u"TAVRO_TEST_FOCUS_MODEL"_s, u"click"_s);
        QProcess manager;
        manager.setProcessEnvironment(environment);
        manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager.start(u"jwm"_s, {u"-f"_s, own.fileName()});
        ASSERT_TRUE(manager.waitForStarted(5000));
        // A started process does not yet manage windows, so this waits up to 10 seconds for the
        // server to report a manager before the test opens any.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasWindowManager(); }, 10000))
            << "the window manager did not start";

        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {u"--gtest_filter="_s + QString::fromLatin1(suite) + u"."_s + QString::fromLatin1(test)});
        ASSERT_TRUE(run.waitForStarted(5000));
        const bool ended = run.waitForFinished(110'000);
        const QByteArray output = run.readAll();
        // The manager is stopped before the checks below, since a failed ASSERT would leave the
        // function first.
        manager.terminate();
        manager.waitForFinished(5000);
        ASSERT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        // Exit code 0 is not enough: a filter that matches nothing, or a test that skips, also
        // exits with 0 but reports 0 tests passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
};

TEST_F(RealApplicationsUnderClickToFocus, KeysUnderTheChatBarAreClickedAndTypingReachesTheCalculator)
{
    runUnderClickToFocus("KeysUnderTheChatBarAreClickedAndTypingReachesTheCalculator");
}

TEST_F(RealApplicationsUnderClickToFocus, FocusThatFollowsThePointerDoesNotChangeTheTarget)
{
    runUnderClickToFocus("FocusThatFollowsThePointerDoesNotChangeTheTarget");
}

TEST_F(RealApplicationsUnderClickToFocus, OpeningAndClosingTheBarOverAnotherEditorLeavesTheInputWhereItWasAsked)
{
    runUnderClickToFocus("OpeningAndClosingTheBarOverAnotherEditorLeavesTheInputWhereItWasAsked");
}

TEST_F(RealApplicationsUnderClickToFocus, OpeningAndClosingTheBarOverTheCalculatorLeavesTheInputWhereItWasAsked)
{
    runUnderClickToFocus("OpeningAndClosingTheBarOverTheCalculatorLeavesTheInputWhereItWasAsked");
}

TEST_F(RealApplicationsUnderClickToFocus, TheEditorTakesAClickTypingSelectAllAndCopy)
{
    runUnderClickToFocus("TheEditorTakesAClickTypingSelectAllAndCopy");
}

TEST_F(RealApplicationsUnderClickToFocus, TheGtk4CalculatorIsInspectedTypedIntoAndClicked)
{
    runUnderClickToFocus("TheGtk4CalculatorIsInspectedTypedIntoAndClicked");
}

TEST_F(RealApplicationsUnderClickToFocus, AQueuedRequestAsksItsConfirmationInTheChatBar)
{
    runUnderClickToFocus("AQueuedRequestAsksItsConfirmationInTheChatBar");
}

TEST_F(RealApplicationsUnderClickToFocus, TheEditorScrollsFromTheChatBarOverItOrBesideIt)
{
    runUnderClickToFocus("TheEditorScrollsFromTheChatBarOverItOrBesideIt");
}

TEST_F(RealApplicationsUnderClickToFocus, TheGtk4CalculatorHistoryScrollsUnderTheChatBar)
{
    runUnderClickToFocus("TheGtk4CalculatorHistoryScrollsUnderTheChatBar");
}

TEST_F(RealApplicationsUnderClickToFocus, TheMainWindowStaysBelowTheApplicationAndGivesTheKeyboardBack)
{
    runUnderClickToFocus("TheMainWindowStaysBelowTheApplicationAndGivesTheKeyboardBack");
}

// The name run in the child differs from this one, and the second argument makes the filter
// `RealApplicationsWithTheBusOff.TheFirstTypedRequestReachesTheEditor`.
TEST_F(RealApplicationsUnderClickToFocus, TheFirstTypedRequestWithTheBusOffReachesTheEditor)
{
    runUnderClickToFocus("TheFirstTypedRequestReachesTheEditor", "RealApplicationsWithTheBusOff");
}

} // namespace
} // namespace tavro::test
