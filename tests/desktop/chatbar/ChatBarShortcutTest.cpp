/*
 * Takes the chat bar's keyboard path from end to end on an X server: synthetic key events open the
 * bar by its global shortcut, fill its field, move the focus and send the request. The fixture
 * builds the bar and the shell commands over one model, and the tests read the outcome from the
 * model's messages and from Qt's focus widget. Keys land wherever the desktop's focus is, so a
 * test waits for the bar to be active and its field focused before it types. The waits also run
 * the event loop, without which neither the keys nor the request would arrive.
 */
#include "platform/linux/X11Display.h"
#include "platform/linux/X11GlobalShortcuts.h"
#include "platform/linux/X11ShellWindows.h"
#include "views/chatbar/AssistantPreviewView.h"
#include "views/chatbar/ChatBarIconButton.h"
#include "views/components/ChatBarInputField.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/ShellCommands.h"

#include "support/Desktop.h"
#include "support/ModelHarness.h"
#include "support/ServerShape.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// The chat bar as the application delegate wires it: the desktop's Control-Alt-M opens it
// at the pointer, and what is typed into it goes to the model.
class ChatBarShortcutDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_X_SERVER();
        x = X11Display::open();
        ASSERT_TRUE(x);
        AppModel &model = h.start({.onboardingCompleted = true});
        bar = std::make_unique<AssistantPreviewWindowController>(model, h.screens, shell, h.workspace, h.clock,
                                                                 [] {});
        // The open action captures the fixture and looks up the bar when the shortcut fires, not
        // now, so the bar has to exist for as long as the shortcuts are installed.
        commands = std::make_unique<ShellCommands>(&model, ShellActions{[this] {
                                                                            bar->anchorAtCursor();
                                                                            bar->refreshLayout();
                                                                            bar->show();
                                                                        },
                                                                        [] {}, [] {}});
        commands->installKeyboardShortcuts(shortcuts, nullptr);
    }

    // Takes SetUp apart backwards: the shortcuts go before the commands that answer them, and the
    // bar goes last because the open action uses it. GoogleTest calls this after a skipped or
    // failed SetUp too; the pointers are then still null and reset does nothing.
    void TearDown() override
    {
        shortcuts.remove();
        commands.reset();
        bar.reset();
    }

    // Only puts the event in Xlib's output buffer. A run of keys has to end with XSync, or the
    // server may not see it before the test starts to wait.
    void key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(x->display(), XKeysymToKeycode(x->display(), keysym), down ? True : False, 0);
    }
    void tap(KeySym keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }
    // From the keyboard, as a person types: the keys go wherever the desktop's focus is.
    void type(const QString &letters)
    {
        // A letter is its own keysym name, but a blank is named "space" and is handled apart.
        // Shift is not pressed here, so the text has to consist of characters the layout gives
        // unshifted, such as "open notes"; a capital would arrive as a small letter.
        for (const QChar c : letters)
            tap(c == u' ' ? XK_space : XStringToKeysym(QString(c).toLatin1().constData()));
        XSync(x->display(), False);
    }

    // The bar shown and active with the keyboard in its field, as the shortcut leaves it.
    void showBar()
    {
        bar->anchorAtCursor();
        bar->refreshLayout();
        bar->show();
        // An active window does not yet mean a focused field, so the two are awaited in turn.
        // Callers wrap this method in ASSERT_NO_FATAL_FAILURE, because a failed assertion here
        // would not end the test by itself.
        ASSERT_TRUE(QTest::qWaitForWindowActive(bar->panel(), 5000)) << "the bar did not take the keyboard";
        ASSERT_TRUE(focusReaches(bar->view()->inputField()));
    }
    // The focus widget is null while no window of this program is active, so this also fails when
    // another program has the keyboard.
    static bool focusReaches(const QWidget *widget)
    {
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; }, 5000);
    }
    // Searches all the messages for a user message with exactly this text, so an answer that has
    // already been added behind the request does no harm.
    bool requestArrived(const QString &text)
    {
        return QTest::qWaitFor(
            [&] {
                const QList<ChatMessage> messages = h.model().messages();
                return std::ranges::any_of(messages, [&](const ChatMessage &m) {
                    return m.role == ChatMessage::Role::user && m.content == text;
                });
            },
            5000);
    }

    std::shared_ptr<X11Display> x;
    test::ModelHarness h;
    X11ShellWindows shell;
    X11GlobalShortcuts shortcuts;
    std::unique_ptr<AssistantPreviewWindowController> bar;
    std::unique_ptr<ShellCommands> commands;
};

TEST_F(ChatBarShortcutDesktop, ControlAltMOpensTheBarAtThePointerAndATypedRequestReachesTheModel)
{
    QWidget *panel = bar->panel();
    ASSERT_FALSE(panel->isVisible());
    h.screens.mouse = {640, 500};

    // Both modifiers have to be down when M is pressed for the chord to match. They are let go
    // afterwards, so that they do not turn the letters typed later into shortcuts.
    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    tap(XK_m);
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
    XSync(x->display(), False);

    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 5000)) << "the shortcut did not open the bar";
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, 5000)) << "the bar did not take the keyboard";
    ChatBarInputField *field = bar->view()->inputField();
    ASSERT_TRUE(focusReaches(field));
    EXPECT_EQ(h.model().shortcutStatus(), u"Opened minibar with Ctrl+Alt+M."_s);
    // Centred on the pointer, its top edge 44 points below it (screen points grow upwards).
    EXPECT_EQ(bar->frame().center().x(), 640.0);
    // The frame's y is its lower edge, so y plus height is the top: with the pointer at 500 it has
    // to come to 456.
    EXPECT_EQ(bar->frame().y() + bar->frame().height(), 500.0 - 44);

    if (!shell.hasCompositor()) {
        // No compositor blends the clear pixels here: the window is cut to the capsule.
        const QRegion shape = test::serverShape(*panel);
        // A widget's geometry is relative to its parent. Adding the view's position brings the
        // capsule into the panel's coordinates, in which the shape is given.
        const QRect capsule = bar->view()->commandBar()->geometry().translated(bar->view()->pos());
        EXPECT_TRUE(shape.contains(capsule.center()));
        EXPECT_FALSE(shape.contains(capsule.topLeft())) << "the capsule's rounded corner is cut away";
        EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "the margin around the capsule is cut away";
    }

    type(u"open notes"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.model().typedMessage() == u"open notes"_s; }, 5000))
        << "typed text: " << h.model().typedMessage().toStdString();
    tap(XK_Return);
    XSync(x->display(), False);

    ASSERT_TRUE(requestArrived(u"open notes"_s)) << "Return did not send the request";
    EXPECT_TRUE(h.model().typedMessage().isEmpty()) << "sending empties the field";
    // The model is already empty once the message exists, but the field may follow a little later,
    // so it gets a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text().isEmpty(); }, 5000));
}

// Keys the server delivers: Tab leaves the field for the bar's buttons without typing into
// it, and Space or Return presses the button the focus is on.
TEST_F(ChatBarShortcutDesktop, TabLeavesTheFieldForSendAndSpacePressesIt)
{
    ASSERT_NO_FATAL_FAILURE(showBar());
    ChatBarInputField *field = bar->view()->inputField();
    type(u"open notes"_s);
    // The whole text has to be in before Tab, or the later comparisons could not tell a late
    // letter from one that Tab typed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->text() == u"open notes"_s; }, 5000));

    tap(XK_Tab);
    XSync(x->display(), False);
    ASSERT_TRUE(focusReaches(bar->view()->primaryButton())) << "Tab did not reach Send";
    EXPECT_EQ(field->text(), u"open notes"_s) << "Tab typed into the field";

    key(XK_Shift_L, true);
    tap(XK_Tab);
    key(XK_Shift_L, false);
    XSync(x->display(), False);
    ASSERT_TRUE(focusReaches(field)) << "Shift+Tab did not come back to the field";
    EXPECT_EQ(field->text(), u"open notes"_s);

    // Back to Send before Space is pressed: in the field the same key would type a blank instead.
    tap(XK_Tab);
    XSync(x->display(), False);
    ASSERT_TRUE(focusReaches(bar->view()->primaryButton()));
    tap(XK_space);
    XSync(x->display(), False);
    EXPECT_TRUE(requestArrived(u"open notes"_s)) << "Space on Send did not send the request";
}

TEST_F(ChatBarShortcutDesktop, ReturnPressesTheFocusedButton)
{
    ASSERT_NO_FATAL_FAILURE(showBar());
    type(u"open files"_s);
    // No wait is needed before this: the server delivers the keys in order, so Tab comes after the
    // last letter.
    tap(XK_Tab);
    XSync(x->display(), False);
    // Return in the field sends the request as well, so only this check proves that it was the
    // button that was pressed.
    ASSERT_TRUE(focusReaches(bar->view()->primaryButton()));
    tap(XK_Return);
    XSync(x->display(), False);
    EXPECT_TRUE(requestArrived(u"open files"_s)) << "Return on Send did not send the request";
}

} // namespace
