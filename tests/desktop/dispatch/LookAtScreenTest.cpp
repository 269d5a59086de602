/*
 * Follows one key press from the X server to the provider's request. XTest sends the keys, the
 * global shortcut starts the shell command, and the model sends the screenshot to the harness's
 * local server, whose recorded request is then taken apart. The server's answer and the shortcut
 * must both be in place before the keys go out.
 */
#include "../computercontrol/DesktopInputLock.h"
#include "platform/linux/X11GlobalShortcuts.h"
#include "windows/ShellCommands.h"

#include "support/Desktop.h"
#include "support/ModelHarness.h"
#include "support/RealDesktop.h"
#include "support/StreamedAnswer.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// The user presses Control-Alt-L, Look at Screen: the desktop's screenshot goes to the
// provider once, with the prompt, the whole screen in it.
TEST(LookAtScreen, TheKeySendsTheScreenshotOnce)
{
    TAVRO_REQUIRE_X_SERVER();
    DesktopInputLock lock;
    RealDesktop desktop;
    ASSERT_TRUE(desktop.display);
    ModelHarness h;
    h.desktopInUse = &desktop.parts;
    AppModel &model = h.start({.providerKey = u"sk-local-test"_s,
                               .providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                                       h.server.baseAddress(u"/v1/"_s)},
                               .safetyMode = u"Autopilot for safe actions"_s,
                               .onboardingCompleted = true});
    h.server.enqueue(streamedAnswer(u"A terminal is open."_s));
    ShellCommands commands(&model, ShellActions{[] {}, [] {}, [] {}});
    X11GlobalShortcuts shortcuts;
    commands.installKeyboardShortcuts(shortcuts, nullptr);

    Display *d = desktop.display->display();
    // XTest takes keycodes, so each keysym is looked up in the server's current keyboard map.
    const auto key = [&](KeySym keysym, bool down) { XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), down, 0); };
    // The modifiers go down before L and come up after it; one left down would stay pressed for
    // whatever uses the display next.
    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    key(XK_l, true);
    key(XK_l, false);
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
    // Sends out what Xlib has buffered and waits until the server has processed it.
    XSync(d, False);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.status() == AppStatus::completed; }, 20'000))
        << "status " << int(model.status());
    shortcuts.remove();

    ASSERT_EQ(h.server.requests().size(), 1);
    const QJsonArray sent =
        QJsonDocument::fromJson(h.server.requests()[0].body).object().value(u"messages"_s).toArray();
    // Gathers images from every message, so a second copy in an earlier one would be counted too.
    // Content that is a plain string gives an empty array and adds nothing.
    QStringList images;
    for (const QJsonValue &message : sent)
        for (const QJsonValue &part : message.toObject().value(u"content"_s).toArray())
            if (part.toObject().value(u"type"_s).toString() == u"image_url"_s)
                images.append(part.toObject().value(u"image_url"_s).toObject().value(u"url"_s).toString());
    ASSERT_EQ(images.size(), 1) << "the screenshot once";
    const QJsonArray withPrompt = sent.last().toObject().value(u"content"_s).toArray();
    EXPECT_TRUE(std::any_of(withPrompt.begin(), withPrompt.end(), [](const QJsonValue &part) {
        return part.toObject().value(u"type"_s).toString() == u"image_url"_s;
    })) << "with the prompt";
    // The image is a data URL, with its Base64 text after the first comma: in
    // "data:image/png;base64,AAAA" the comma is at 21 and decoding starts at 22. With no comma
    // indexOf gives -1 and the check fails.
    const qsizetype comma = images[0].indexOf(u',');
    ASSERT_GT(comma, 0);
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(QByteArray::fromBase64(images[0].mid(comma + 1).toLatin1())));
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // Compared in physical pixels, so a cropped or scaled-down screenshot fails.
    EXPECT_EQ(shot.size(), screen->size() * screen->devicePixelRatio());
}

} // namespace
} // namespace tavro::test
