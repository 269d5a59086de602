#include "desktop/computercontrol/DesktopInputLock.h"
#include "models/KeyStatusTexts.h"
#include "platform/linux/LinuxPermissionProbe.h"
#include "platform/linux/X11GlobalShortcuts.h"
#include "windows/ShellCommands.h"

#include "support/Desktop.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// A desktop whose sound server is gone has no microphone, as the desktop's own probe finds.
// The user, set up otherwise, presses Control-Alt-Space: the answer is the readiness check's
// "No microphone found", listening does not start, and the shortcut status says so.
TEST(WithoutAMicrophone, TheTalkKeySaysSoInTheChecksWords)
{
    TAVRO_REQUIRE_X_SERVER();
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    // Before anything in this process asks the sound server.
    qputenv("PULSE_SERVER", "unix:/nonexistent/tavro-no-sound-server");
    LinuxPermissionProbe probe;
    ASSERT_FALSE(probe.hasMicrophone()) << "an input without a sound server";

    test::DesktopInputLock lock;
    test::ModelHarness h;
    h.permissionProbeInUse = &probe;
    AppModel &model = h.start({.onboardingCompleted = true});
    test::ModelProbe::setApiKeyStatus(model, kProviderKeySavedStatus);
    test::ModelProbe::setProviderTestStatus(model, u"Connected to Local."_s);
    ASSERT_FALSE(model.setupNeedsAttention());
    ShellCommands commands(&model, ShellActions{[] {}, [] {}, [] {}});
    X11GlobalShortcuts shortcuts;
    commands.installKeyboardShortcuts(shortcuts, nullptr);

    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const auto key = [&](KeySym keysym, bool down) { XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), down, 0); };
    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    key(XK_space, true);
    key(XK_space, false);
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
    XSync(d, False);
    XCloseDisplay(d);

    EXPECT_TRUE(QTest::qWaitFor([&] { return model.voiceHint() == AppModel::noMicrophoneText(); }, 10'000))
        << model.voiceHint().toStdString();
    EXPECT_FALSE(model.isListening());
    EXPECT_EQ(model.shortcutStatus(), ShellCommands::notListeningStatus);
    EXPECT_EQ(model.microphonePermissionDetail(), AppModel::noMicrophoneText());
    shortcuts.remove();
}

// The same probe on the session's sound server finds its virtual microphone: what the test
// above sees is the sound server gone, not a probe that never finds one.
TEST(WithoutAMicrophone, TheSessionsVirtualMicrophoneIsFound)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    LinuxPermissionProbe probe;
    EXPECT_TRUE(probe.hasMicrophone());
}

} // namespace
