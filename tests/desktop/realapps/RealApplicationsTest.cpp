#include "desktop/computercontrol/DesktopInputLock.h"
#include "core/TextUtils.h"
#include "platform/linux/X11GlobalShortcuts.h"
#include "platform/linux/X11ShellWindows.h"
#include "views/chatbar/AssistantPreviewView.h"
#include "views/chatbar/ChatBarMessageBubble.h"
#include "views/components/ChatBarInputField.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/CursorOverlayWindowController.h"
#include "windows/ShellCommands.h"

#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/ModelHarness.h"
#include "support/QStringPrinter.h"
#include "support/RealDesktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// A calculator and a text editor from the distribution, started once for the suite, and
// the assistant as a person uses it: its model on the desktop's own backends, the chat bar
// opened with the global shortcut, the cursor overlay watching the real mouse. The tests
// play the user: they work in an application, press the shortcut, type a request, click
// Confirm, and look at what the application shows.
class RealApplications : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!onXServer() || !desktopServicesReady())
            return;
        shared = new Shared;
        // Toolkits look at the accessibility switch when they start.
        shared->trusted = test::await(shared->accessibility.isProcessTrusted(true));
    }

    static void TearDownTestSuite()
    {
        if (!shared)
            return;
        for (QProcess *p : {shared->calculator, shared->editor}) {
            if (!p)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(2000);
            delete p;
        }
        delete shared;
        shared = nullptr;
    }

    static QProcess *calculator()
    {
        if (!shared->calculator)
            shared->calculator = start(u"galculator"_s, {});
        return shared->calculator;
    }

    static QProcess *editor()
    {
        if (!shared->editor) {
            const QString notes = shared->folder.filePath(u"notes.txt"_s);
            QFile file(notes);
            if (file.open(QIODevice::WriteOnly))
                file.write("Shopping list\n");
            file.close();
            shared->editor = start(u"mousepad"_s, {notes});
        }
        return shared->editor;
    }

    static QProcess *start(const QString &program, const QStringList &arguments)
    {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return nullptr;
        auto *process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        // Settings and session backups of their own: an editor killed with unsaved text
        // offers to restore it at its next start, in the next test.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(folder), shared->folder.filePath(QString::fromLatin1(folder)));
        process->setProcessEnvironment(environment);
        process->start(path, arguments);
        if (!process->waitForStarted(10000)) {
            delete process;
            return nullptr;
        }
        return process;
    }

    void SetUp() override
    {
        TAVRO_REQUIRE_X_SERVER();
        TAVRO_REQUIRE_DESKTOP_SERVICES();
        ASSERT_TRUE(shared && shared->trusted);
        lock = std::make_unique<DesktopInputLock>();
        desktop = std::make_unique<RealDesktop>();
        ASSERT_TRUE(desktop->display && desktop->input.isAvailable());
        h.desktopInUse = &desktop->parts;
        AppModel &model = h.start({.onboardingCompleted = true});
        bar = std::make_unique<AssistantPreviewWindowController>(model, desktop->screens, shell, desktop->workspace,
                                                                 h.clock, [] {});
        commands = std::make_unique<ShellCommands>(&model, ShellActions{[this] {
                                                                            bar->anchorAtCursor();
                                                                            bar->refreshLayout();
                                                                            bar->show();
                                                                        },
                                                                        [] {}, [] {}});
        commands->installKeyboardShortcuts(shortcuts, nullptr);
        overlay = std::make_unique<CursorOverlayWindowController>(model, shell);
        overlay->show();
    }

    void TearDown() override
    {
        shortcuts.remove();
        overlay.reset();
        commands.reset();
        bar.reset();
        h.destroyModel();
    }

    // The user starts working in the application: its window comes up where the chat bar
    // will not cover it, and gets the focus.
    void useApplication(QProcess *process)
    {
        ASSERT_NO_FATAL_FAILURE(switchTo(process));
        const qint64 pid = process->processId();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto front = desktop->applications->frontmostApplication();
            return front && front->processId == pid;
        }));
    }

    // The user switches to the application: its window comes up where the chat bar will
    // not cover it, and the X server gives it the focus. Nothing asks the assistant which
    // application is in front.
    void switchTo(QProcess *process)
    {
        ASSERT_NE(process, nullptr) << "the application is not installed (scripts/install-deps)";
        ASSERT_EQ(process->state(), QProcess::Running);
        const qint64 pid = process->processId();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::await(desktop->accessibility.applicationElement(pid)) != nullptr; }, 20000));
        std::optional<RunningApplication> app;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const RunningApplication &a : desktop->applications->runningApplications())
                    if (a.processId == pid)
                        app = a;
                return app.has_value();
            },
            20000));
        XMoveResizeWindow(desktop->display->display(), app->handle, 20, 60, 520, 440);
        XSync(desktop->display->display(), False);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                desktop->applications->activate(*app);
                return hasFocus(pid);
            },
            20000));
        window = app->handle;
    }

    // Whether the X server gives the process's window the keyboard.
    bool hasFocus(qint64 pid)
    {
        const auto focused = desktop->applications->focusedApplication();
        return focused && focused->processId == pid;
    }

    std::optional<QString> nameOf(QProcess *process)
    {
        for (const RunningApplication &a : desktop->applications->runningApplications())
            if (a.processId == process->processId())
                return a.localizedName;
        return std::nullopt;
    }

    // Moves the manual clock of the model's countdowns while the desktop answers in real time.
    bool runUntil(const std::function<bool()> &done, int realMs = 20000)
    {
        QElapsedTimer real;
        real.start();
        while (!done()) {
            if (real.elapsed() > realMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            h.clock.advance(20ms);
        }
        return true;
    }

    void key(KeySym keysym, bool down)
    {
        Display *d = desktop->display->display();
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), down ? True : False, 0);
        XSync(d, False);
    }

    // Types the request into the chat bar, opening it first with Control-Alt-M when it is
    // not in front (it hides while another application is active); the pointer is parked
    // away from the application's window, which the bar opens under.
    void ask(const QString &request)
    {
        ChatBarInputField *field = bar->view()->inputField();
        QTest::qWait(200); // the focus the last task gave settles, as a person takes a moment
        if (!bar->panel()->isVisible() || !bar->panel()->isActiveWindow()) {
            QCursor::setPos(1000, 120);
            ASSERT_TRUE(QTest::qWaitFor([] { return QCursor::pos() == QPoint(1000, 120); }));
            key(XK_Control_L, true);
            key(XK_Alt_L, true);
            key(XK_m, true);
            key(XK_m, false);
            key(XK_Alt_L, false);
            key(XK_Control_L, false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return bar->panel()->isVisible(); }, 5000)) << "the shortcut opened no bar";
        }
        // Shown again, the bar is not always given the focus: the user clicks into it. Keys
        // go where the X server has the focus, so that must be the bar too, and stay there.
        const auto focused = [&] {
            const auto x = desktop->applications->focusedApplication();
            return QApplication::focusWidget() == field && x && x->processId == getpid();
        };
        const auto settled = [&] { return focused() && (QTest::qWait(150), focused()); };
        if (!QTest::qWaitFor(settled, 1000))
            desktop->input.postLeftClick(field->mapToGlobal(field->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor(settled, 5000)) << "the chat bar did not take the keyboard";
        const qsizetype entries = h.model().taskHistory().size();
        for (const QString &character : text::graphemes(request))
            ASSERT_TRUE(desktop->input.postCharacter(character));
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.model().typedMessage() == request; }, 5000))
            << h.model().typedMessage().toStdString();
        ASSERT_TRUE(desktop->input.postKey(InputEvents::KeyCode::returnKey, false));
        ASSERT_TRUE(runUntil([&] { return h.model().taskHistory().size() > entries; })) << "not sent";
    }

    // Waits for the request's task to end, clicking Confirm in the chat bar when it asks;
    // `during` runs once while the task runs, as soon as `when` holds.
    TaskHistoryEntry::State finish(const std::function<bool()> &when = {}, const std::function<void()> &during = {})
    {
        using State = TaskHistoryEntry::State;
        const auto state = [&] { return h.model().taskHistory().first().state; };
        const auto ended = [&] {
            return state() != State::planned && state() != State::running && state() != State::waitingForConfirmation;
        };
        if (state() == State::waitingForConfirmation) {
            auto *confirm = bar->view()->bubble()->findChild<QAbstractButton *>(u"bubbleConfirm"_s);
            // Clicked once it stands still, as a person clicks what they see.
            QPoint at;
            const auto settled = [&] {
                const QPoint now = confirm->mapToGlobal(confirm->rect().center());
                const bool still = confirm->isVisible() && now == at;
                at = now;
                return still;
            };
            EXPECT_TRUE(confirm && QTest::qWaitFor([&] { return settled() && (QTest::qWait(100), settled()); }, 5000));
            if (confirm)
                desktop->input.postLeftClick(at);
            EXPECT_TRUE(QTest::qWaitFor([&] { return state() != State::waitingForConfirmation; }, 5000))
                << "Confirm at " << at.x() << "," << at.y() << " panel " << bar->panel()->isVisible() << " "
                << bar->panel()->geometry().x() << "," << bar->panel()->geometry().y() << " "
                << bar->panel()->geometry().width() << "x" << bar->panel()->geometry().height();
        }
        bool done = false;
        runUntil([&] {
            if (when && !done && state() == State::running && when()) {
                done = true;
                during();
            }
            return ended();
        });
        return state();
    }

    QString answer()
    {
        const QList<ChatMessage> &messages = h.model().messages();
        for (auto it = messages.crbegin(); it != messages.crend(); ++it)
            if (it->role == ChatMessage::Role::assistant)
                return it->content;
        return {};
    }

    std::optional<AccessibilityElementSnapshot> listed(const std::function<bool(const AccessibilityElementSnapshot &)> &is)
    {
        for (const AccessibilityElementSnapshot &e : h.model().visibleElements())
            if (is(e))
                return e;
        return std::nullopt;
    }

    // One of the calculator's keys among the listed elements.
    std::optional<AccessibilityElementSnapshot> listedKey()
    {
        return listed([](const AccessibilityElementSnapshot &e) {
            return e.canPress && e.role.endsWith(u"Button"_s) && e.displayName().size() == 1
                   && e.displayName().at(0).isDigit();
        });
    }

    // What the calculator's display shows, read from its interface as a checker would.
    QString calculatorDisplay()
    {
        const auto root = test::await(desktop->accessibility.applicationElement(calculator()->processId()));
        std::function<QString(const AccessibilityElementRef &, int)> find = [&](const AccessibilityElementRef &e,
                                                                                int depth) -> QString {
            if (!e || depth > 14)
                return {};
            const auto attributes = test::await(e->attributes());
            if (attributes.role == u"TextField"_s && !attributes.hidden)
                return attributes.value;
            const int count = test::await(e->childCount());
            for (int i = 0; i < count; ++i)
                if (QString found = find(e->childAt(i), depth + 1); !found.isNull())
                    return found;
            return {};
        };
        return find(root, 0);
    }

    static std::string describe(const QList<AccessibilityElementSnapshot> &found)
    {
        QStringList lines;
        for (const auto &s : found)
            lines.append(u"#%1 %2 '%3' %4"_s.arg(s.id).arg(s.role, s.displayName(), s.frameDescription));
        return lines.join(u"; "_s).toStdString();
    }

    static QPointF centreOf(const QString &frameDescription)
    {
        const QStringList parts = QString(frameDescription).remove(u"x:"_s).remove(u"y:"_s).remove(u"w:"_s)
                                      .remove(u"h:"_s).split(u' ');
        return {parts.value(0).toDouble() + parts.value(2).toDouble() / 2,
                parts.value(1).toDouble() + parts.value(3).toDouble() / 2};
    }

    struct Shared {
        QTemporaryDir folder;
        AtspiAccessibility accessibility;
        QProcess *calculator = nullptr;
        QProcess *editor = nullptr;
        bool trusted = false;
    };
    static inline Shared *shared = nullptr;

    std::unique_ptr<DesktopInputLock> lock;
    std::unique_ptr<RealDesktop> desktop;
    ModelHarness h;
    X11ShellWindows shell;
    X11GlobalShortcuts shortcuts;
    std::unique_ptr<AssistantPreviewWindowController> bar;
    std::unique_ptr<ShellCommands> commands;
    std::unique_ptr<CursorOverlayWindowController> overlay;
    unsigned long window = 0; // the application's window
};

// The user works in the calculator and asks from the chat bar, which takes the focus:
// the calculator is what is inspected, typed into and clicked, by the numbers the
// inspection gave, within the program's own limit.
TEST_F(RealApplications, TheCalculatorIsInspectedTypedIntoAndClickedFromTheChatBar)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(calculator()));
    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    const QString name = desktop->applications->frontmostApplication()->localizedName.value_or(QString());
    EXPECT_TRUE(answer().startsWith(u"Visible UI elements in "_s + name + u":\n\n#1 "_s)) << answer().toStdString();
    EXPECT_LE(h.model().visibleElements().size(), 18);
    for (const char16_t *closed : {u"Quit", u"About", u"Preferences..."})
        EXPECT_FALSE(listed([&](const auto &e) { return e.displayName() == QString::fromUtf16(closed); }))
            << QString::fromUtf16(closed).toStdString() << " in " << describe(h.model().visibleElements());
    const auto digit = listedKey();
    ASSERT_TRUE(digit.has_value()) << describe(h.model().visibleElements());

    // Keys past the limit are reached by typing; the chat bar had the focus.
    ASSERT_NO_FATAL_FAILURE(ask(u"type 7*6="_s));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay() == u"42"_s; }, 10000)) << calculatorDisplay().toStdString();
    EXPECT_TRUE(bar->view()->inputField()->text().isEmpty()) << "typed into the assistant's own field";

    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id)));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_EQ(answer(), u"Clicked "_s + digit->displayName() + u" in "_s + name + u"."_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay() == digit->displayName(); }, 10000))
        << calculatorDisplay().toStdString();
}

// A click lands only where the calculator's own window is on top: under a stay-on-top
// window it is refused, once the user moved to another application it is refused, and a
// minimized calculator comes back to the front first.
TEST_F(RealApplications, AKeyIsClickedOnlyWhereTheCalculatorIsOnTop)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(calculator()));
    // A fresh number, whatever an earlier test left on the display: a key pressed after
    // another digit would add to it.
    key(XK_Escape, true);
    key(XK_Escape, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay() == u"0"_s; }, 5000))
        << calculatorDisplay().toStdString();
    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed);
    const auto digit = listedKey();
    ASSERT_TRUE(digit.has_value()) << describe(h.model().visibleElements());
    const QString before = calculatorDisplay();

    // The assistant's main window stays on top of other windows.
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.setWindowTitle(u"Tavro Agent"_s);
    onTop.setGeometry(QRect((centreOf(digit->frameDescription) - QPointF(40, 30)).toPoint(), QSize(80, 60)));
    onTop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&onTop));
    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id)));
    EXPECT_EQ(finish(), TaskHistoryEntry::State::failed);
    EXPECT_EQ(answer(), u"Tavro blocked this computer-control action: #%1 is covered by another window. Refresh "
                        u"visible elements and try again."_s.arg(digit->id));
    onTop.hide();
    EXPECT_EQ(calculatorDisplay(), before);

    // Minimized while the user asks: brought back, then clicked.
    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id)));
    XIconifyWindow(desktop->display->display(), window, DefaultScreen(desktop->display->display()));
    XSync(desktop->display->display(), False);
    EXPECT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay() == digit->displayName(); }, 10000))
        << calculatorDisplay().toStdString();

    // The user went on in the editor: the calculator's numbers no longer count.
    ASSERT_NO_FATAL_FAILURE(useApplication(editor()));
    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id)));
    EXPECT_EQ(finish(), TaskHistoryEntry::State::failed);
    EXPECT_EQ(answer(), u"Tavro blocked this computer-control action: the app has changed since the elements were "
                        u"read; refresh them. Refresh visible elements and try again."_s);
}

// In the editor: a numbered click on its text area, typing, select all and copy, each
// confirmed in the chat bar, leave the typed text on the clipboard. Clicking the field
// while the countdown asks for it does not stop the typing.
TEST_F(RealApplications, TheEditorTakesAClickTypingSelectAllAndCopy)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(editor()));
    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed);
    const auto area = listed([](const AccessibilityElementSnapshot &e) {
        return e.role == u"TextField"_s && e.value.startsWith(u"Shopping list"_s);
    });
    ASSERT_TRUE(area.has_value()) << describe(h.model().visibleElements());
    QGuiApplication::clipboard()->clear();

    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(area->id)));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();

    const QString typed = u"wörld ✓ 42"_s;
    ASSERT_NO_FATAL_FAILURE(ask(u"type "_s + typed));
    const auto lastSecond = [&] { return h.model().currentActivity().value_or(QString()).contains(u"in 1 seconds"_s); };
    const QPointF field = centreOf(area->frameDescription);
    ASSERT_EQ(finish(lastSecond, [&] { desktop->input.postLeftClick(field); }), TaskHistoryEntry::State::completed)
        << answer().toStdString();
    EXPECT_TRUE(bar->view()->inputField()->text().isEmpty()) << "typed into the assistant's own field";

    ASSERT_NO_FATAL_FAILURE(ask(u"press cmd a"_s));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    ASSERT_NO_FATAL_FAILURE(ask(u"press cmd c"_s));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    const auto copied = [] { return QGuiApplication::clipboard()->text(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return copied().contains(typed) && copied().contains(u"Shopping list"_s); },
                                10000))
        << copied().toStdString();
}

// The assistant's own windows never count as the application the user works in, and the
// one that had the focus before them stays the front application.
TEST_F(RealApplications, TheFrontApplicationIsTheLastOneActiveThatIsNotTavro)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(calculator()));
    QWidget own;
    own.setWindowTitle(u"Tavro Agent"_s);
    own.resize(300, 200);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto focused = desktop->applications->focusedApplication();
        return focused && focused->processId == getpid();
    }));
    const auto front = desktop->applications->frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->processId, calculator()->processId());
    // A fresh start while the assistant's window is active knows no other application yet.
    X11RunningApplications fresh(desktop->display);
    EXPECT_FALSE(fresh.frontmostApplication().has_value());
}

// The assistant knows where the user went without being asked at the time: the user
// leaves the calculator for the editor and opens the chat bar, and the editor is what is
// inspected. When the application the user was in last quits, the one before it that
// still runs is the one inspected, not "no active app".
TEST_F(RealApplications, TheFrontApplicationFollowsTheUserAndOutlivesOneThatQuits)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(calculator()));
    ASSERT_NO_FATAL_FAILURE(switchTo(editor()));
    const QString editorName = nameOf(editor()).value_or(QString());
    ASSERT_FALSE(editorName.isEmpty());
    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s));
    EXPECT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(answer().startsWith(u"Visible UI elements in "_s + editorName + u":\n\n#1 "_s)) << answer().toStdString();

    // A second calculator, used for a moment and closed while the assistant's own window
    // is active, so the window manager gives the focus to no other application.
    std::unique_ptr<QProcess> other(start(u"galculator"_s, {}));
    ASSERT_NO_FATAL_FAILURE(switchTo(other.get()));
    QWidget own;
    own.setWindowTitle(u"Tavro Agent"_s);
    own.resize(300, 200);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        desktop->display->activate(own.winId());
        return hasFocus(getpid());
    }));
    const qint64 otherPid = other->processId();
    other->terminate();
    ASSERT_TRUE(other->waitForFinished(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto apps = desktop->applications->runningApplications();
        return std::none_of(apps.begin(), apps.end(), [&](const auto &a) { return a.processId == otherPid; });
    }));

    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s));
    EXPECT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(answer().startsWith(u"Visible UI elements in "_s + editorName + u":\n\n#1 "_s)) << answer().toStdString();
}

} // namespace
} // namespace tavro::test
