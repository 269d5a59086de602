/*
 * Drives the attach buttons of the chat bar and of the main window's composer through an open
 * dialog, with synthetic X key events standing in for a person's typing. The fixture starts a
 * model on the desktop's file picker; each test then shows its own window and hands that window's
 * button to one shared routine, which clicks, types the path, presses Return and checks the model.
 * The test itself then looks for the chip in the view it clicked in. Keys go to whatever holds the
 * desktop's focus, so a window has to be active before anything is typed.
 */
#include "platform/linux/DialogFilePicker.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11ShellWindows.h"
#include "views/chat/ChatView.h"
#include "views/chat/Composer.h"
#include "views/chatbar/AssistantPreviewView.h"
#include "views/chatbar/ChatBarAttachmentChip.h"
#include "views/chatbar/ChatBarAttachmentTray.h"
#include "views/chatbar/ChatBarIconButton.h"
#include "views/components/AttachmentChip.h"
#include "views/mainwindow/ChatPanelView.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/ChatWindowController.h"

#include "support/Desktop.h"
#include "support/ModelHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Walks the application's top-level widgets and passes over hidden dialogs, so null also covers a
// dialog that was closed but is not deleted yet. The last check of chooseThroughTheDialog relies
// on that.
QFileDialog *openFileDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Attaching as a person does: a click on the attach button opens the desktop's real open
// dialog (Qt's own on this server), the file's path is typed on the keyboard, Return
// chooses it, and the chip and the action log's line appear.
class AttachFileDialogDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_X_SERVER();
        x = X11Display::open();
        ASSERT_TRUE(x);
        ASSERT_TRUE(folder.isValid());
        file = folder.filePath(u"notes-for-the-trip.txt"_s);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("Pack the tent.\n");
        out.close();
        h.filePickerInUse = &picker;
        AppModel &model = h.start({.onboardingCompleted = true});
        // As the application delegate wires it: the dialog stands over the main window.
        window = std::make_unique<ChatWindowController>(model, h.workspace, nullptr, &shell);
        picker.setParentWindow(window->panel());
    }

    // Types the text on the X keyboard, into whatever has the desktop's focus.
    void typeOnKeyboard(const QString &text)
    {
        Display *d = x->display();
        const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
        for (const QChar c : text) {
            // XStringToKeysym takes the name of a symbol. A letter or digit is its own name, but
            // '/' is called "slash", so the punctuation a path is likely to hold is mapped by
            // hand.
            const KeySym sym = c == u'/' ? XK_slash : c == u'.' ? XK_period : c == u'-' ? XK_minus
                             : c == u'_' ? XK_underscore : XStringToKeysym(QString(c).toLatin1().constData());
            const KeyCode code = XKeysymToKeycode(d, sym);
            ASSERT_NE(code, 0) << "no key for " << QString(c).toStdString();
            // Index 0, 0 is what the key gives without modifiers. On a US layout 'n' matches there
            // and is typed plainly, while '_' shares its key with '-', so Shift is held around
            // that one key.
            const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
            if (shifted)
                XTestFakeKeyEvent(d, shift, True, 0);
            XTestFakeKeyEvent(d, code, True, 0);
            XTestFakeKeyEvent(d, code, False, 0);
            if (shifted)
                XTestFakeKeyEvent(d, shift, False, 0);
        }
        XSync(d, False);
    }

    // A fatal assertion in here leaves only this function, so a caller has to ask HasFatalFailure
    // before it reads the attachment.
    void chooseThroughTheDialog(QAbstractButton *attach)
    {
        QTest::mouseClick(attach, Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openFileDialog()) != nullptr; }, 5000))
            << "the attach button opened no dialog";
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, 5000)) << "the dialog did not take the keyboard";
        typeOnKeyboard(file);
        // The extension is the last thing typed, so a field that ends in it holds the whole path,
        // and Return cannot choose a shortened one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QLineEdit *>()->text().endsWith(u".txt"_s); }, 5000))
            << "the typed path did not reach the dialog";
        Display *d = x->display();
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, 0);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, 0);
        XSync(d, False);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.model().pendingAttachments().size() == 1; }, 5000))
            << "the chosen file never reached the model";
        EXPECT_EQ(h.model().pendingAttachments().first().url, QUrl::fromLocalFile(file));
        EXPECT_EQ(h.model().logs().first().message, u"Selected 1 attachment."_s);
        EXPECT_EQ(openFileDialog(), nullptr) << "the dialog stays open";
    }

    std::shared_ptr<X11Display> x;
    QTemporaryDir folder;
    QString file;
    // Members are destroyed in reverse order, so the picker outlives the harness that holds its
    // address, and the window controller goes before the shell and the harness it was built with.
    DialogFilePicker picker;
    test::ModelHarness h;
    X11ShellWindows shell;
    std::unique_ptr<ChatWindowController> window;
};

TEST_F(AttachFileDialogDesktop, TheChatBarsPlusAttachesTheFileTypedIntoTheDialog)
{
    AssistantPreviewWindowController bar(h.model(), h.screens, shell, h.workspace, h.clock, [] {});
    // The bar is anchored from the harness's pointer, not the X server's, so the position is set
    // before anchorAtCursor.
    h.screens.mouse = {640, 600};
    bar.anchorAtCursor();
    bar.refreshLayout();
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar.panel(), 5000));

    chooseThroughTheDialog(bar.view()->attachButton());
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.view()->tray()->chips().size() == 1; }, 5000));
    // isVisibleTo asks that nothing between the tray and the panel is hidden: a chip that exists
    // in a hidden tray would fail here.
    EXPECT_TRUE(bar.view()->tray()->isVisibleTo(bar.panel())) << "the attachment strip shows the chip";
}

TEST_F(AttachFileDialogDesktop, TheComposersPaperClipAttachesTheFileTypedIntoTheDialog)
{
    window->showAt({200, 120});
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->panel(), 5000));
    ChatComposer *composer = window->panel()->findChild<ChatComposer *>();
    ASSERT_TRUE(composer);
    // Found by object name, so the button has to keep the name "attachButton".
    auto *attach = composer->findChild<QAbstractButton *>(u"attachButton"_s);
    ASSERT_TRUE(attach);

    chooseThroughTheDialog(attach);
    if (HasFatalFailure())
        return;
    // The chip is looked up by the id the model gave the attachment, which ties the view to this
    // very file and not just to a count of one.
    const QUuid id = h.model().pendingAttachments().first().id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->tray()->chip(id) != nullptr; }, 5000));
    EXPECT_TRUE(composer->tray()->chip(id)->isVisibleTo(window->panel()));
}

} // namespace
