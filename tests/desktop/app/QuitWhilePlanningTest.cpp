#include "platform/linux/X11Display.h"
#include "support/Desktop.h"
#include "support/ProgramSession.h"
#include "windows/ChatBarLayout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <initializer_list>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// A document a person pastes to be summed up: long enough to be planned on a worker, and
// for the plan to take a while under the sanitizers.
QString pastedDocument()
{
    QString text = u"Summarize this report:\n"_s;
    for (int line = 1; text.size() < 3'000'000; ++line)
        text += u"Line "_s + QString::number(line) + u" of the quarterly report: the figures and the plan.\n"_s;
    return text;
}

// Keys pressed together, as a person presses them, through the X server.
void pressTogether(Display *display, std::initializer_list<KeySym> keys)
{
    for (KeySym key : keys)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, 0);
    XSync(display, False);
}

// Whether the chat bar of the program has the keyboard.
bool chatBarFocused(const X11Display &x, qint64 processId)
{
    const std::optional<unsigned long> focused = x.focusedWindow();
    const std::optional<X11Display::Client> client = focused ? x.client(*focused) : std::nullopt;
    return client && client->processId == processId && client->frame.width() == int(chatbar::panelWidth);
}

// One run of the program: the paste sent from the chat bar, then a termination signal as
// soon as the request is on its way. It ends cleanly; `whilePlanning` says whether the
// signal came while the request was still being planned (the program waited for its planner).
void pasteSendAndQuit(const X11Display &x, const QString &paste, bool &whilePlanning)
{
    test::ProgramSession session(test::ProgramSession::Bus::own, true);
    ASSERT_TRUE(session.busRuns()) << "needs dbus-daemon";
    test::ProgramRun app(session);
    ASSERT_TRUE(app.waitFor("Tavro Agent launched.")) << app.text();

    // Copied from where the person read it: this process holds the clipboard, and hands it
    // over while it waits below.
    QGuiApplication::clipboard()->setText(paste);
    pressTogether(x.display(), {XK_Control_L, XK_Alt_L, XK_m});
    ASSERT_TRUE(QTest::qWaitFor([&] { return chatBarFocused(x, app.processId()); }, 20'000))
        << "the chat bar did not take the keyboard\n" << app.text();
    // The program takes the keys in order: Return once the paste is in the field.
    pressTogether(x.display(), {XK_Control_L, XK_v});
    pressTogether(x.display(), {XK_Return});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::ranges::any_of(session.logMessages(), [](const QString &message) {
                return message.startsWith(u"User: Summarize this report:"_s);
            });
        },
        60'000))
        << "the paste was not sent\n" << app.text();

    app.signal(SIGTERM);
    ASSERT_TRUE(app.waitForEnd()) << app.text();
    EXPECT_EQ(app.exitCode(), 0) << app.text();
    EXPECT_FALSE(app.output().contains("Sanitizer")) << app.text();
    const QStringList log = session.logMessages();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), u"Tavro Agent closed."_s);

    const qsizetype waited = app.output().indexOf("Waiting for workers to finish:");
    whilePlanning = waited >= 0 && app.output().sliced(waited).split('\n').first().contains("planner");
}

// A person pastes a long document into the chat bar, sends it and quits while it is being
// planned: the program ends as it should, with nothing the sanitizers report.
TEST(QuitWhilePlanning, ALongPasteSentFromTheChatBarThenATerminationSignal)
{
    TAVRO_REQUIRE_X_SERVER();
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (!test::ProgramRun::programBuilt())
        GTEST_SKIP() << "the program is not built";
    const std::shared_ptr<X11Display> x = X11Display::open();
    ASSERT_TRUE(x);
    const QString paste = pastedDocument();

    // On a loaded machine the plan may be made before the signal is taken; another run
    // then gives the signal its chance during one.
    bool whilePlanning = false;
    for (int run = 1; run <= 3 && !whilePlanning && !HasFailure(); ++run)
        ASSERT_NO_FATAL_FAILURE(pasteSendAndQuit(*x, paste, whilePlanning)) << "run " << run;
    EXPECT_TRUE(whilePlanning) << "no signal came while the paste was planned";
}

} // namespace
