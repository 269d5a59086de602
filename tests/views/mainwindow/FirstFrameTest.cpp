#include "views/OnScreen.h"

#include "support/Coro.h"
#include "support/FakeGlobalShortcuts.h"
#include "support/ModelHarness.h"

#include "views/inspector/SetupChecklistPanel.h"
#include "windows/ChatWindowController.h"
#include "windows/ShellCommands.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

// Where every widget of a window stands, in the window's coordinates; hidden ones are left
// out, so one that shows or goes is a difference too.
std::map<QString, QRect> placesIn(QWidget &window)
{
    std::map<QString, QRect> places;
    int unnamed = 0;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&window))
            continue;
        // Named by the chain of object names and classes, so the same widget has the same
        // name in both pictures.
        QString name;
        for (QWidget *w = widget; w && w != &window; w = w->parentWidget())
            name.prepend(u'/' + (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                           : w->objectName()));
        if (places.contains(name))
            name += u'#' + QString::number(++unnamed);
        places[name] = QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    }
    return places;
}

// The main window as the launch shows it where there is no tray: the stored state read, the
// window built, the shortcuts installed, then shown; what the start-up checks learn after
// its first frame (the keyring, the accessibility bus, the microphone, the login item) may
// change texts in place, but nothing moves, grows, shows or goes.
TEST(MainWindowFirstFrame, NothingMovesOnceItIsOnScreen)
{
    struct Case {
        const char *name;
        ModelHarness::Given given;
        bool microphone;
    } const cases[] = {
        {"a first launch, no microphone", {}, false},
        {"a returning user, microphone and accessibility",
         {.safetyMode = u"Ask before actions"_s, .onboardingCompleted = true, .accessibilityTrusted = true},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness harness;
        harness.permissionProbe.microphone = c.microphone;
        AppModel &model = harness.build(c.given);
        model.loadStoredState();
        ChatWindowController window(model, harness.workspace);
        FakeGlobalShortcuts shortcuts;
        ShellCommands commands(&model, ShellActions{[] {}, [] {}, [] {}});
        commands.installKeyboardShortcuts(shortcuts, window.panel());
        window.panel()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.panel()));
        paintPending();
        const std::map<QString, QRect> first = placesIn(*window.panel());
        const QString microphoneBefore = model.microphonePermissionDetail();

        await(model.load());
        paintPending();
        paintPending();
        EXPECT_NE(model.microphonePermissionDetail(), microphoneBefore) << "the checks answered after the first frame";
        const std::map<QString, QRect> settled = placesIn(*window.panel());
        for (const auto &[name, place] : first) {
            const auto now = settled.find(name);
            if (now == settled.end())
                ADD_FAILURE() << name.toStdString() << " went";
            else
                EXPECT_EQ(now->second, place) << name.toStdString() << " moved or changed its size";
        }
        for (const auto &[name, place] : settled)
            EXPECT_TRUE(first.contains(name)) << name.toStdString() << " came";
    }
}

} // namespace
} // namespace tavro::test
