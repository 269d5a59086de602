#include "support/BareXServer.h"
#include "support/Desktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, qstrlen(name), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The accessibility bus's launcher writes the bus's address on the root window of the display
// it serves, and Qt applications join the bus through it: the server of the test's own gets
// the session's, as a desktop's own display has it.
void shareAccessibilityBus(const BareXServer &server)
{
    xcb_connection_t *session = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(session)) {
        xcb_disconnect(session);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(session)).data->root;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> address(
        xcb_get_property_reply(
            session, xcb_get_property(session, 0, root, atomNamed(session, "AT_SPI_BUS"), XCB_ATOM_STRING, 0, 1024),
            nullptr),
        &std::free);
    if (address && xcb_get_property_value_length(address.get()) > 0) {
        xcb_change_property(server.connection(), XCB_PROP_MODE_REPLACE, server.root()->root,
                            atomNamed(server.connection(), "AT_SPI_BUS"), XCB_ATOM_STRING, 8,
                            xcb_get_property_value_length(address.get()), xcb_get_property_value(address.get()));
        xcb_flush(server.connection());
    }
    xcb_disconnect(session);
}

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
        if (qEnvironmentVariableIsSet("TAVRO_TEST_FOCUS_MODEL"))
            GTEST_SKIP() << "already under a window manager of the test's own";
    }

    void runUnderClickToFocus(const char *test, const char *suite = "RealApplications")
    {
        BareXServer server;
        ASSERT_TRUE(server.ready());
        shareAccessibilityBus(server);
        QTemporaryDir folder;
        // The session's window manager as scripts/test starts it, but for its focus model.
        const QByteArray config = "<?xml version=\"1.0\"?>\n<JWM>\n  <FocusModel>click</FocusModel>\n"
                                  "  <Tray x=\"0\" y=\"-1\" height=\"25\" autohide=\"off\"><TaskList/><Dock/></Tray>\n"
                                  "  <Key mask=\"A\" key=\"F4\">close</Key>\n</JWM>\n";
        QFile own(folder.filePath(u"jwmrc"_s));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly) && own.write(config) == config.size());
        own.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, QString::fromLatin1(server.display()));
        environment.insert(u"TAVRO_TEST_FOCUS_MODEL"_s, u"click"_s);
        QProcess manager;
        manager.setProcessEnvironment(environment);
        manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager.start(u"jwm"_s, {u"-f"_s, own.fileName()});
        ASSERT_TRUE(manager.waitForStarted(5000));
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
        manager.terminate();
        manager.waitForFinished(5000);
        ASSERT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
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

TEST_F(RealApplicationsUnderClickToFocus, TheEditorTakesTypingWhereThePersonHasIt)
{
    runUnderClickToFocus("TheEditorTakesTypingWhereThePersonHasIt");
}

TEST_F(RealApplicationsUnderClickToFocus, TheGtk4CalculatorTakesTypingWhereThePersonHasIt)
{
    runUnderClickToFocus("TheGtk4CalculatorTakesTypingWhereThePersonHasIt");
}

TEST_F(RealApplicationsUnderClickToFocus, TheQtTerminalTakesTypingWhereThePersonHasIt)
{
    runUnderClickToFocus("TheQtTerminalTakesTypingWhereThePersonHasIt");
}

TEST_F(RealApplicationsUnderClickToFocus, TheMainWindowStaysBelowTheApplicationAndGivesTheKeyboardBack)
{
    runUnderClickToFocus("TheMainWindowStaysBelowTheApplicationAndGivesTheKeyboardBack");
}

TEST_F(RealApplicationsUnderClickToFocus, TheFirstTypedRequestWithTheBusOffReachesTheEditor)
{
    runUnderClickToFocus("TheFirstTypedRequestReachesTheEditor", "RealApplicationsWithTheBusOff");
}

} // namespace
} // namespace tavro::test
