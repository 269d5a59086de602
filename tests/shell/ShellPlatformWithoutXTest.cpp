/*
 * Runs the X11 shortcut and window classes without an X connection, where shortcuts must report
 * failure and window calls must return quietly.
 */
#include "platform/linux/X11GlobalShortcuts.h"
#include "platform/linux/X11ShellWindows.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tavro;

namespace {

// Unit tests run on Qt's offscreen platform: the X backends must say so, not crash.
TEST(ShellPlatformWithoutX, ShortcutsReportFailureAndWindowHelpersDoNothing)
{
    X11GlobalShortcuts shortcuts;
    // Even a total failure has to name the three commands, in this order.
    EXPECT_EQ(shortcuts.install(),
              (QList<ShortcutGrab>{{ShortcutCommand::lookAtScreen, ShortcutAvailability::failed},
                                   {ShortcutCommand::chatBarAtMouse, ShortcutAvailability::failed},
                                   {ShortcutCommand::toggleTalk, ShortcutAvailability::failed}}));
    shortcuts.remove();

    X11ShellWindows shell;
    QWidget widget;
    // winId() makes Qt create the native window; before that, windowHandle() is null and the calls
    // below would get no window.
    widget.winId();
    shell.makeFloating(widget.windowHandle());
    shell.makeSticky(widget.windowHandle());
    shell.setInputTransparent(widget.windowHandle(), true);
    shell.applyShape(widget.windowHandle(), QRegion(0, 0, 10, 10));
    EXPECT_FALSE(shell.hasCompositor());
}

} // namespace
