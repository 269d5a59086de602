#include "windows/MenuBarItem.h"
#include "windows/ShellCommands.h"

#include "models/KeyStatusTexts.h"
#include "support/FakeGlobalShortcuts.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using tavro::test::ModelProbe;

namespace {

using Availability = ShortcutAvailability;

// Lists the commands in the order look, minibar, talk. The expected texts name them the other way
// round, so a text built by walking this list as it stands would not match.
QList<ShortcutGrab> grabs(Availability look, Availability minibar, Availability talk)
{
    return {{ShortcutCommand::lookAtScreen, look},
            {ShortcutCommand::chatBarAtMouse, minibar},
            {ShortcutCommand::toggleTalk, talk}};
}

TEST(ShellCommands, TheInstallStatusSaysWhichCombinationsAreReady)
{
    constexpr auto ready = Availability::ready;
    constexpr auto held = Availability::heldByAnotherProgram;
    constexpr auto failed = Availability::failed;
    struct Case {
        QList<ShortcutGrab> grabs;
        QString status;
        QString log;
    } const cases[] = {
        {grabs(ready, ready, ready), ShellCommands::allReadyStatus, u"Keyboard shortcuts installed."_s},
        {grabs(ready, ready, held),
         u"Shortcuts ready: Ctrl+Alt+M minibar, Ctrl+Alt+L look. Unavailable: Ctrl+Alt+Space "
         "(held by another program); these work only while a Tavro window is active."_s,
         u"Keyboard shortcuts unavailable: Ctrl+Alt+Space (held by another program)."_s},
        {grabs(failed, held, failed),
         u"Unavailable: Ctrl+Alt+Space (could not be installed), Ctrl+Alt+M (held by another program), "
         "Ctrl+Alt+L (could not be installed); these work only while a Tavro window is active."_s,
         u"Keyboard shortcuts unavailable: Ctrl+Alt+Space (could not be installed), Ctrl+Alt+M (held by "
         "another program), Ctrl+Alt+L (could not be installed)."_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShellCommands::installStatus(c.grabs), c.status);
        EXPECT_EQ(ShellCommands::installLogLine(c.grabs), c.log);
    }
}

// Members are destroyed in reverse order, so commands goes first, while the model, the fake
// shortcuts and the host it was given still exist. Keep it last.
struct ShellFixture : ::testing::Test {
    test::ModelHarness h;
    test::FakeGlobalShortcuts shortcuts;
    QWidget host;
    int chatBarOpened = 0;
    int chatOpened = 0;
    int quits = 0;
    std::unique_ptr<ShellCommands> commands;

    void SetUp() override
    {
        // The model has to be started first, because the commands are built with its address.
        AppModel &model = h.start();
        commands = std::make_unique<ShellCommands>(
            &model, ShellActions{[this] { ++chatBarOpened; }, [this] { ++chatOpened; }, [this] { ++quits; }});
    }
    AppModel &model() { return h.model(); }
    bool loggedLine(const QString &line)
    {
        for (const auto &entry : model().logs()) {
            if (entry.message == line)
                return true;
        }
        return false;
    }
};

TEST_F(ShellFixture, InstallingWritesTheReadyStatusAndLogsIt)
{
    commands->installKeyboardShortcuts(shortcuts, &host);
    EXPECT_EQ(shortcuts.installs, 1);
    EXPECT_EQ(model().shortcutStatus(), ShellCommands::allReadyStatus);
    EXPECT_TRUE(loggedLine(u"Keyboard shortcuts installed."_s));
    EXPECT_TRUE(host.findChildren<QShortcut *>().isEmpty()) << "no in-app stand-in while the desktop grant holds";
}

TEST_F(ShellFixture, ARefusedCombinationGetsAnInAppStandIn)
{
    shortcuts.availability = grabs(Availability::ready, Availability::heldByAnotherProgram, Availability::ready);
    commands->installKeyboardShortcuts(shortcuts, &host);
    const auto standIns = host.findChildren<QShortcut *>();
    ASSERT_EQ(standIns.size(), 1);
    EXPECT_EQ(standIns[0]->key(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
    EXPECT_FALSE(standIns[0]->autoRepeat()) << "a held key runs its command once";
    EXPECT_FALSE(loggedLine(u"Keyboard shortcuts installed."_s));

    // Emitting the signal replaces a real key press, which would need an active window.
    emit standIns[0]->activated();
    EXPECT_EQ(chatBarOpened, 1);
    EXPECT_EQ(model().shortcutStatus(), u"Opened minibar with Ctrl+Alt+M."_s);
}

TEST_F(ShellFixture, EachCombinationRunsItsCommandAndSaysSo)
{
    commands->installKeyboardShortcuts(shortcuts, &host);

    ASSERT_TRUE(shortcuts.press(ShortcutCommand::chatBarAtMouse));
    EXPECT_EQ(chatBarOpened, 1);
    EXPECT_EQ(model().shortcutStatus(), u"Opened minibar with Ctrl+Alt+M."_s);

    ASSERT_TRUE(shortcuts.press(ShortcutCommand::lookAtScreen));
    // Looking at the screen opens the bar as well, so the counter moves on to 2.
    EXPECT_EQ(chatBarOpened, 2);
    EXPECT_EQ(model().shortcutStatus(), u"Captured screen command with Ctrl+Alt+L."_s);

    // Not active: the talk key opens the bar and tries Live Talk.
    ASSERT_TRUE(shortcuts.press(ShortcutCommand::toggleTalk));
    EXPECT_EQ(chatBarOpened, 3);
}

// The talk key's status says whether listening really started: not without AI setup, not
// without a microphone, and not when the recognizer refuses after it was asked.
TEST_F(ShellFixture, TheTalkKeySaysWhetherListeningStarted)
{
    using Authorization = SpeechRecognizer::Authorization;
    commands->installKeyboardShortcuts(shortcuts, &host);
    const QString started = u"Started listening with Ctrl+Alt+Space."_s;
    const QString notStarted = u"Listening did not start with Ctrl+Alt+Space."_s;
    // What the recognizer posts to the main thread runs.
    const auto settle = [] {
        // A handler may post further events; several rounds give those a chance to run too.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    };
    const auto press = [&] {
        ASSERT_TRUE(shortcuts.press(ShortcutCommand::toggleTalk));
        settle();
    };

    ASSERT_TRUE(model().setupNeedsAttention());
    press();
    EXPECT_EQ(model().shortcutStatus(), notStarted) << "no AI setup";

    // Together these two texts make the model regard AI setup as done, so that the microphone is
    // the next thing that can keep listening from starting.
    ModelProbe::setApiKeyStatus(model(), kProviderKeySavedStatus);
    ModelProbe::setProviderTestStatus(model(), u"Connected to Local."_s);
    h.permissionProbe.microphone = false;
    h.recognizer.microphone = Authorization::notDetermined;
    press();
    EXPECT_EQ(model().shortcutStatus(), notStarted) << "no microphone";
    EXPECT_EQ(model().messages().last().content,
              u"Voice input is not ready yet: No microphone found. Choose one in the desktop's sound settings."_s);

    h.permissionProbe.microphone = true;
    h.recognizer.microphone = Authorization::authorized;
    press();
    EXPECT_EQ(model().shortcutStatus(), started);
    // The first member is a recognized text, the second an error. An error that arrives after the
    // start takes back the status already shown.
    h.recognizer.deliver({std::nullopt, u"The microphone could not be started."_s});
    settle();
    EXPECT_FALSE(model().isListening());
    EXPECT_EQ(model().shortcutStatus(), notStarted) << "refused after it was asked";

    // Listening that went on to a reply stays reported as started.
    press();
    ASSERT_EQ(model().shortcutStatus(), started);
    h.recognizer.deliver({SpeechRecognitionUpdate{u"hello there"_s, false}, std::nullopt});
    settle();
    EXPECT_EQ(model().shortcutStatus(), started);
}

TEST_F(ShellFixture, TheTalkKeyStopsWhateverIsActive)
{
    struct Case {
        bool conversation, listening, speaking;
    } const cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    // One active flag is enough, so each is tried alone. The bar opens here too, and since the
    // counter runs on through the loop, it is compared with its value before the press.
    for (const Case &c : cases) {
        ModelProbe::setVoiceActivity(model(), c.conversation, c.listening, c.speaking);
        const int opened = chatBarOpened;
        EXPECT_TRUE(commands->handleShortcut(ShortcutCommand::toggleTalk));
        EXPECT_EQ(chatBarOpened, opened + 1);
        EXPECT_EQ(model().shortcutStatus(), u"Stopped Tavro with Ctrl+Alt+Space."_s);
    }
}

TEST_F(ShellFixture, TheMenuHoldsItsFiveEntriesInOrderAndRunsThem)
{
    MenuBarItem item(*commands);
    QStringList titles;
    QList<QKeySequence> keys;
    for (QAction *action : item.menu()->actions()) {
        titles.append(action->isSeparator() ? u"-"_s : action->text());
        keys.append(action->shortcut());
    }
    EXPECT_EQ(titles, (QStringList{u"Open Minibar"_s, u"Start Listening"_s, u"Look at Screen"_s, u"Open Chat"_s,
                                   u"-"_s, u"Quit Tavro Agent"_s}));
    EXPECT_EQ(keys.value(0), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_EQ(keys.value(5), QKeySequence(Qt::CTRL | Qt::Key_Q));

    const QString statusBefore = model().shortcutStatus();
    // Indexes count the separator, which is number 4, so Quit is number 5.
    item.menu()->actions()[0]->trigger();
    item.menu()->actions()[3]->trigger();
    item.menu()->actions()[5]->trigger();
    EXPECT_EQ(chatBarOpened, 1);
    EXPECT_EQ(chatOpened, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(model().shortcutStatus(), statusBefore) << "menu actions write no status";
}

// The keys the open menu shows beside its entries run them, and close it; other keys do not.
TEST_F(ShellFixture, TheOpenMenuRunsTheShortcutsItShows)
{
    MenuBarItem item(*commands);
    QMenu *menu = item.menu();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int chatBar, chat, quit;
    } const cases[] = {
        {Qt::Key_M, Qt::ControlModifier, 1, 0, 0},
        {Qt::Key_O, Qt::ControlModifier, 0, 1, 0},
        {Qt::Key_Q, Qt::ControlModifier, 0, 0, 1},
        {Qt::Key_L, Qt::ControlModifier, 1, 0, 0},
        {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, 0, 0, 0},
        {Qt::Key_X, Qt::ControlModifier, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        // Reset so that each row can expect a plain 0 or 1.
        chatBarOpened = chatOpened = quits = 0;
        // The key has to arrive while the menu is open and exposed, since that is the state in
        // which the menu must handle it itself.
        menu->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        ASSERT_TRUE(menu->isVisible());
        QTest::keyClick(menu, c.key, c.modifiers);
        EXPECT_EQ(chatBarOpened, c.chatBar);
        EXPECT_EQ(chatOpened, c.chat);
        EXPECT_EQ(quits, c.quit);
        EXPECT_EQ(menu->isVisible(), c.chatBar + c.chat + c.quit == 0) << "a shortcut closes the menu as a click does";
        // Rows that match no entry leave the menu open, and it must be closed before the next
        // popup.
        menu->hide();
    }
    // Start Listening opens the chat bar and asks for Live Talk.
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    chatBarOpened = 0;
    QTest::keyClick(menu, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(chatBarOpened, 1);
    EXPECT_FALSE(menu->isVisible());
}

} // namespace

namespace {

// The tray item on the panels of dark and light themes, at the sizes trays draw it: most
// of the icon differs clearly from the panel behind it.
TEST(TrayIcon, TheDiscStandsOutOnDarkAndLightPanels)
{
    const QIcon icon = MenuBarItem::icon();
    for (const QColor panel : {QColor(0x33, 0x33, 0x33), QColor(0x1e, 0x1e, 0x2e), QColor(0xf0, 0xf0, 0xf0), QColor(Qt::white)}) {
        for (const int side : {16, 22, 24, 32}) {
            SCOPED_TRACE(panel.name().toStdString() + " at " + std::to_string(side));
            QImage shown(side, side, QImage::Format_RGB32);
            shown.fill(panel);
            QPainter painter(&shown);
            // Painting onto an opaque image blends the icon's transparent parts with the panel
            // colour, so fully transparent pixels show no difference.
            painter.drawPixmap(0, 0, icon.pixmap(side, side));
            painter.end();
            int standsOut = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    // The largest channel difference decides. On the 0x33 = 51 panel a pixel
                    // counts once a channel reaches 131, on white (255) once one falls to 175. At
                    // 16 x 16, at least 128 of the 256 pixels must count.
                    const int difference = std::max({std::abs(c.red() - panel.red()), std::abs(c.green() - panel.green()),
                                                     std::abs(c.blue() - panel.blue())});
                    standsOut += difference >= 80;
                }
            }
            EXPECT_GE(standsOut, side * side / 2) << "the icon melts into the panel";
        }
    }
}

} // namespace
