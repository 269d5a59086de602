#include "desktop/computercontrol/DesktopInputLock.h"
#include "core/TextUtils.h"
#include "platform/linux/X11GlobalShortcuts.h"
#include "platform/linux/X11ShellWindows.h"
#include "views/chatbar/AssistantPreviewView.h"
#include "views/chatbar/ChatBarMessageBubble.h"
#include "views/components/ChatBarInputField.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/ChatWindowController.h"
#include "windows/CursorOverlayWindowController.h"
#include "windows/FloatingTavroWindowController.h"
#include "windows/ShellCommands.h"
#include "windows/ShellPlacement.h"
#include "windows/ShellWindowGeometry.h"

#include "support/AccessibilitySwitch.h"
#include "support/AccessibleText.h"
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

// Where a person has the applications: side by side on the screen, in Qt's coordinates.
constexpr QRect calculatorPlace{300, 140, 520, 460};
constexpr QRect editorPlace{840, 140, 420, 460};
// Or one above the other, the one the user works in on top.
constexpr QRect upperPlace{300, 40, 560, 300};
constexpr QRect lowerPlace{300, 420, 560, 300};

// Two calculators (GTK 3 and GTK 4), a text editor (and a second one, for another document)
// and a Qt terminal from the distribution, started once for the suite, and the assistant as a person has it on the desktop: its model on the
// desktop's own backends, the chat bar opened at the pointer with the global shortcut, the
// planet icon trailing the pointer and the cursor overlay watching the real mouse. The tests
// play the user: they work in an application, leave the pointer over it, press the shortcut,
// type a request, click Confirm, and look at what the application shows. Run once under the
// session's window manager (focus follows the mouse) and once, by RealApplicationsUnderClick,
// under click-to-focus (but for the terminal: on that second X server its toolkit does not
// join the accessibility bus).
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
        for (QProcess *p :
             {shared->calculator, shared->editor, shared->gtk4Calculator, shared->terminal, shared->secondEditor}) {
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

    static QProcess *gtk4Calculator()
    {
        if (!shared->gtk4Calculator)
            shared->gtk4Calculator = start(u"gnome-calculator"_s, {});
        return shared->gtk4Calculator;
    }

    // A Qt application: the terminal, its shell in the suite's folder.
    static QProcess *terminal()
    {
        if (!shared->terminal)
            shared->terminal = start(u"qterminal"_s, {u"--workdir"_s, shared->folder.path()});
        return shared->terminal;
    }

    static QProcess *editor()
    {
        if (!shared->editor) {
            const QString notes = shared->folder.filePath(u"notes.txt"_s);
            QFile file(notes);
            // Longer than the window shows, so that it scrolls.
            QByteArray text = "Shopping list\n";
            for (int line = 2; line <= 200; ++line)
                text += "Item " + QByteArray::number(line) + "\n";
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
            file.close();
            shared->editor = start(u"mousepad"_s, {notes});
        }
        return shared->editor;
    }

    // Another document in an editor of its own: a process apart from the first editor's.
    static QProcess *secondEditor()
    {
        if (!shared->secondEditor) {
            QFile file(shared->folder.filePath(u"draft.txt"_s));
            if (file.open(QIODevice::WriteOnly))
                file.write("Draft\n");
            file.close();
            shared->secondEditor = start(u"mousepad"_s, {u"--disable-server"_s, file.fileName()});
        }
        return shared->secondEditor;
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
        ASSERT_TRUE(shared && (shared->trusted || shared->busOff));
        lock = std::make_unique<DesktopInputLock>();
        desktop = std::make_unique<RealDesktop>();
        ASSERT_TRUE(desktop->display && desktop->input.isAvailable());
        // As the program does: input meant for the user's application passes through every
        // window of ours.
        desktop->computerControl.setOwnWindows(&shell);
        h.desktopInUse = &desktop->parts;
        AppModel &model = h.start({.onboardingCompleted = true});
        bar = std::make_unique<AssistantPreviewWindowController>(model, desktop->screens, shell, desktop->workspace,
                                                                 h.clock, [] {});
        bar->setFocusReturn(desktop->applications.get());
        commands = std::make_unique<ShellCommands>(&model, ShellActions{[this] {
                                                                            bar->anchorAtCursor();
                                                                            bar->refreshLayout();
                                                                            bar->show();
                                                                        },
                                                                        [] {}, [] {}});
        commands->installKeyboardShortcuts(shortcuts, nullptr);
        overlay = std::make_unique<CursorOverlayWindowController>(model, shell);
        overlay->show();
        icon = std::make_unique<FloatingTavroWindowController>(model, desktop->screens, shell, h.clock,
                                                               [](QRectF) {}, [](QRectF) {});
        icon->setCurrentOrigin(
            placement::icon::firstOrigin(desktop->screens.mouseLocation(), desktop->screens.screens()));
        icon->show();
        icon->startFollowingCursor();
    }

    void TearDown() override
    {
        shortcuts.remove();
        mainWindow.reset();
        icon.reset();
        overlay.reset();
        commands.reset();
        bar.reset();
        h.destroyModel();
    }

    // The user works in the application: its window is where they keep it, and they click
    // into it (on `at`, relative to the window, or its middle).
    void useApplication(QProcess *process, QRect place, std::optional<QPoint> at = std::nullopt)
    {
        ASSERT_NO_FATAL_FAILURE(switchTo(process, place));
        const QPoint where = at ? place.topLeft() + *at : place.center();
        userClick(where);
        const qint64 pid = process->processId();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto front = desktop->applications->frontmostApplication();
            return front && front->processId == pid && hasFocus(pid);
        }));
    }

    // The user switches to the application, its window where they keep it. Nothing asks the
    // assistant which application is in front.
    void switchTo(QProcess *process, QRect place)
    {
        ASSERT_NE(process, nullptr) << "the application is not installed (scripts/install-deps)";
        ASSERT_EQ(process->state(), QProcess::Running);
        const qint64 pid = process->processId();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::await(desktop->accessibility.applicationElement(pid)) != nullptr; }, 20000));
        // A person uses a calculator by its keys once they show; one just started on a loaded
        // machine is on the bus, and may still take the focus back, before they do.
        if (process == shared->calculator || process == shared->gtk4Calculator) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return hasPressableControl(pid); }, 20000))
                << "the calculator showed no key";
        }
        std::optional<RunningApplication> app;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const RunningApplication &a : desktop->applications->runningApplications())
                    if (a.processId == pid)
                        app = a;
                return app.has_value();
            },
            20000));
        XMoveResizeWindow(desktop->display->display(), app->handle, place.x(), place.y(), place.width(),
                          place.height());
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
    // Whether the application's tree holds a control that can be pressed, reading at most a
    // few hundred of its elements.
    bool hasPressableControl(qint64 pid)
    {
        const AccessibilityElementRef root = test::await(desktop->accessibility.applicationElement(pid));
        QList<AccessibilityElementRef> toRead;
        if (root)
            toRead.append(root);
        for (int read = 0; !toRead.isEmpty() && read < 400; ++read) {
            const AccessibilityElementRef element = toRead.takeFirst();
            if (test::await(element->attributes()).actionNames.contains(AccessibilityElement::pressActionName()))
                return true;
            const int children = test::await(element->childCount());
            for (int i = 0; i < children; ++i) {
                if (AccessibilityElementRef child = element->childAt(i))
                    toRead.append(std::move(child));
            }
        }
        return false;
    }

    bool hasFocus(qint64 pid)
    {
        const auto focused = desktop->applications->focusedApplication();
        return focused && focused->processId == pid;
    }

    // The process's window holds the keyboard, and still does a moment later.
    bool keyboardSettlesIn(QProcess *process)
    {
        const auto in = [&] { return hasFocus(process->processId()); };
        return QTest::qWaitFor([&] { return in() && (QTest::qWait(150), in()); }, 5000);
    }

    std::optional<RunningApplication> applicationOf(QProcess *process)
    {
        for (const RunningApplication &a : desktop->applications->runningApplications())
            if (a.processId == process->processId())
                return a;
        return std::nullopt;
    }

    std::optional<QString> nameOf(QProcess *process)
    {
        const auto app = applicationOf(process);
        return app ? app->localizedName : std::nullopt;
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

    // Control-Alt-M, the chat bar's global shortcut.
    void pressBarShortcut()
    {
        key(XK_Control_L, true);
        key(XK_Alt_L, true);
        key(XK_m, true);
        key(XK_m, false);
        key(XK_Alt_L, false);
        key(XK_Control_L, false);
    }

    // A fresh number, whatever an earlier test left on the display: the key with the focus.
    void pressEscape()
    {
        key(XK_Escape, true);
        key(XK_Escape, false);
    }

    // Keys as a person's fingers press them: down in turn, and up only once the screen has
    // answered, so that the releases go wherever the answer left the keyboard.
    void pressUntil(std::initializer_list<KeySym> keys, const std::function<bool()> &answered, const char *what)
    {
        for (const KeySym k : keys)
            key(k, true);
        EXPECT_TRUE(QTest::qWaitFor(answered, 5000)) << what;
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
            key(*k, false);
    }
    // A moment after what they did last, as a person takes one, the user opens the bar
    // where the pointer rests, and has it take the keyboard.
    void openBarAsAPerson()
    {
        QTest::qWait(200);
        pressUntil({XK_Control_L, XK_Alt_L, XK_m}, [&] { return bar->panel()->isVisible(); }, "the shortcut opened no bar");
        ASSERT_NO_FATAL_FAILURE(barTakesTheKeyboard());
    }
    void closeBarAsAPerson()
    {
        pressUntil({XK_Escape}, [&] { return !bar->panel()->isVisible(); }, "Escape left the bar up");
    }

    // The user works in the calculator, a fresh number on it, and has its elements listed.
    void inspectCalculator()
    {
        ASSERT_NO_FATAL_FAILURE(useApplication(calculator(), calculatorPlace, QPoint(260, 60)));
        pressEscape();
        ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s, calculatorPlace.topLeft() + QPoint(260, 40)));
        ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    }

    void movePointer(QPoint to)
    {
        XTestFakeMotionEvent(desktop->display->display(), -1, to.x(), to.y(), 0);
        XSync(desktop->display->display(), False);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == to; }));
    }

    // A person's click: the pointer goes there and presses.
    void userClick(QPoint at) { ASSERT_TRUE(desktop->input.postLeftClick(at)); }

    // A person's click into an application: it lands, and the application takes it (it has
    // the keyboard and has stamped the click's time on its window) before the person goes
    // on. A person's countdown lasts seconds; the tests' runs on the manual clock in a tenth
    // of one, less than a loaded machine may take to let the application read its input.
    void userClickInto(QProcess *process, QPoint at)
    {
        const auto app = applicationOf(process);
        ASSERT_TRUE(app.has_value());
        const auto before = desktop->applications->lastUserInput(*app);
        ASSERT_NO_FATAL_FAILURE(userClick(at));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto clicked = desktop->applications->lastUserInput(*app);
                return hasFocus(app->processId) && clicked && (!before || isAfter(*clicked, *before));
            },
            10000))
            << "the application did not take the click";
    }

    // The pointer rests where the user leaves it, and they type the request into the chat
    // bar, opening it with Control-Alt-M there when it is not in front (it hides while
    // another application is active): the bar opens below the pointer, over the application.
    // A request made while a task runs waits in the queue (`queued`).
    void ask(const QString &request, std::optional<QPoint> pointer = std::nullopt, bool queued = false)
    {
        QTest::qWait(200); // the focus the last task gave settles, as a person takes a moment
        if (pointer) {
            ASSERT_NO_FATAL_FAILURE(movePointer(*pointer));
        }
        // Moved, the user calls the bar to the pointer.
        if (pointer || !bar->panel()->isVisible() || !bar->panel()->isActiveWindow()) {
            pressBarShortcut();
            ASSERT_TRUE(QTest::qWaitFor([&] { return bar->panel()->isVisible(); }, 5000)) << "the shortcut opened no bar";
        }
        ASSERT_NO_FATAL_FAILURE(barTakesTheKeyboard());
        const qsizetype entries = h.model().taskHistory().size();
        const qsizetype waiting = h.model().queuedPrompts().size();
        for (const QString &character : text::graphemes(request))
            ASSERT_TRUE(desktop->input.postCharacter(character));
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.model().typedMessage() == request; }, 5000))
            << h.model().typedMessage().toStdString();
        ASSERT_TRUE(desktop->input.postKey(InputEvents::KeyCode::returnKey, false));
        if (queued)
            ASSERT_TRUE(QTest::qWaitFor([&] { return h.model().queuedPrompts().size() > waiting; }, 5000))
                << "not queued";
        else
            ASSERT_TRUE(runUntil([&] { return h.model().taskHistory().size() > entries; })) << "not sent";
    }

    // Shown again, the bar is not always given the focus: the user clicks into it. Keys
    // go where the X server has the focus, so that must be the bar too, and stay there.
    void barTakesTheKeyboard()
    {
        ChatBarInputField *field = bar->view()->inputField();
        const auto focused = [&] {
            const auto x = desktop->applications->focusedApplication();
            return QApplication::focusWidget() == field && x && x->processId == getpid();
        };
        const auto settled = [&] { return focused() && (QTest::qWait(150), focused()); };
        if (!QTest::qWaitFor(settled, 1000))
            desktop->input.postLeftClick(field->mapToGlobal(field->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor(settled, 5000)) << "the chat bar did not take the keyboard";
    }

    QAbstractButton *confirmButton() { return bar->view()->bubble()->findChild<QAbstractButton *>(u"bubbleConfirm"_s); }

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
            QAbstractButton *confirm = confirmButton();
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
            confirmedAt = at;
            EXPECT_TRUE(QTest::qWaitFor([&] { return state() != State::waitingForConfirmation; }, 5000))
                << "Confirm at " << at.x() << "," << at.y();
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

    // During the countdown before the input: the moment the user is asked to get ready.
    bool counting() { return h.model().currentActivity().value_or(QString()).contains(u" seconds."_s); }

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

    // One of the calculator's digit keys among the listed elements, other than those given.
    std::optional<AccessibilityElementSnapshot> listedKey(const QStringList &besides = {})
    {
        return listed([&](const AccessibilityElementSnapshot &e) {
            const QString digit = e.displayName().left(1);
            return e.canPress && e.role.endsWith(u"Button"_s) && digit.at(0).isDigit()
                   && (e.displayName().size() == 1 || e.displayName() == digit + u' ' + digit)
                   && !besides.contains(digit);
        });
    }

    // The text of the first shown text field under the process's application element, read
    // as a checker would; `titled` picks one by its name.
    QString displayOf(QProcess *process, const QString &titled = {})
    {
        return firstTextFieldValue(desktop->accessibility, process->processId(), titled);
    }
    QString calculatorDisplay() { return displayOf(calculator()); }

    // Where the process's vertical scroll bar stands (the first shown one taller than wide),
    // read as a checker would; GTK 4 keeps the number on the range inside the bar.
    std::optional<double> scrolledTo(QProcess *process)
    {
        const auto root = test::await(desktop->accessibility.applicationElement(process->processId()));
        std::function<std::optional<double>(const AccessibilityElementRef &, int, bool)> find =
            [&](const AccessibilityElementRef &e, int depth, bool inBar) -> std::optional<double> {
            if (!e || depth > 20)
                return std::nullopt;
            const auto attributes = test::await(e->attributes());
            if (attributes.hidden)
                return std::nullopt;
            const bool bar = attributes.role == u"ScrollBar"_s && attributes.size
                             && attributes.size->height() > attributes.size->width();
            if ((bar || inBar) && !attributes.value.isEmpty())
                return attributes.value.toDouble();
            if (inBar)
                return std::nullopt;
            const int count = test::await(e->childCount());
            for (int i = 0; i < count; ++i)
                if (const auto found = find(e->childAt(i), depth + 1, bar))
                    return found;
            return std::nullopt;
        };
        return find(root, 0, false);
    }

    // The user asks from the chat bar to scroll the application they work in, twice: first
    // with the bar opened over the application at `over`, so that the pointer rests on the
    // bar's Confirm above it; then, when `beside` is set, with the bar opened beside the
    // application, over the bare desktop, the pointer on Confirm over nothing of the
    // application's. Each time the application scrolls and the pointer is back on Confirm.
    void scrollFromTheBar(QProcess *process, QPoint over, const QString &first, bool beside = true)
    {
        const QString name = nameOf(process).value_or(QString());
        const auto position = [&] { return scrolledTo(process); };
        ASSERT_TRUE(position().has_value()) << "no vertical scroll bar";
        const QString second = first == u"down"_s ? u"up"_s : u"down"_s;
        const QPoint bareDesktop(120, 200);
        for (const auto &[direction, pointer] : {std::pair{first, over}, std::pair{second, bareDesktop}}) {
            if (pointer == bareDesktop && !beside)
                break;
            const double before = *position();
            ASSERT_NO_FATAL_FAILURE(ask(u"scroll "_s + direction, pointer));
            ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
            EXPECT_EQ(answer(), u"Scrolled "_s + direction + u" in "_s + name + u"."_s);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const double now = position().value_or(before);
                    return direction == u"down"_s ? now > before : now < before;
                },
                10000))
                << direction.toStdString() << " from " << before << " with the pointer at " << confirmedAt.x() << ","
                << confirmedAt.y();
            EXPECT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == confirmedAt; }, 3000))
                << "the pointer stayed at " << QCursor::pos().x() << "," << QCursor::pos().y();
        }
    }
    QString gtk4Display() { return displayOf(gtk4Calculator(), u"GtkSourceView"_s); }

    // The user works in the editor on top, the pointer resting low in it, so the chat bar
    // opens below the pointer with its Confirm over the application below. During each
    // countdown they open the bar with its shortcut and close it with Escape; the second time
    // they queue a request meanwhile. Everything is typed into the editor they asked from,
    // nothing into the application below, and nothing is refused.
    void askOverTheAppBelowAndOpenAndCloseTheBarMeanwhile(QProcess *below)
    {
        ASSERT_NO_FATAL_FAILURE(switchTo(below, lowerPlace));
        const QString belowText = displayOf(below);
        const QString belowName = nameOf(below).value_or(QString());
        const QPoint intoText = QPoint(280, 150);
        const QPoint rest = upperPlace.topLeft() + QPoint(280, 250);
        const auto typedInto = [&](const QString &words) { return displayOf(editor()).count(words); };
        const auto typedOnce = [&](const QString &words, qsizetype before) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return typedInto(words) == before + 1; }, 10000))
                << words.toStdString() << " is in the editor " << typedInto(words) << " times, " << before
                << " before";
            EXPECT_EQ(displayOf(below), belowText) << "typed into " << belowName.toStdString();
        };

        ASSERT_NO_FATAL_FAILURE(useApplication(editor(), upperPlace, intoText));
        const QString name = nameOf(editor()).value_or(QString());
        const QString typed = u"Typed into the focused field in "_s + name + u"."_s;
        const qsizetype apples = typedInto(u"12 apples"_s);
        ASSERT_NO_FATAL_FAILURE(ask(u"type 12 apples"_s, rest));
        // Closed, the bar gives the keyboard back to the editor, not to the window under the pointer.
        const auto closeBar = [&] {
            closeBarAsAPerson();
            EXPECT_TRUE(keyboardSettlesIn(editor()))
                << "the keyboard is in "
                << desktop->applications->focusedApplication().value_or(RunningApplication{}).localizedName.value_or(
                       u"no application"_s).toStdString();
        };
        const auto openAndClose = [&] {
            openBarAsAPerson();
            closeBar();
        };
        EXPECT_EQ(finish([&] { return counting(); }, openAndClose), TaskHistoryEntry::State::completed)
            << answer().toStdString();
        EXPECT_TRUE(lowerPlace.contains(confirmedAt))
            << "Confirm at " << confirmedAt.x() << "," << confirmedAt.y() << " is not over " << belowName.toStdString();
        EXPECT_EQ(answer(), typed);
        typedOnce(u"12 apples"_s, apples);

        ASSERT_NO_FATAL_FAILURE(useApplication(editor(), upperPlace, intoText));
        const qsizetype pears = typedInto(u"34 pears"_s);
        const qsizetype plums = typedInto(u"56 plums"_s);
        ASSERT_NO_FATAL_FAILURE(ask(u"type 34 pears"_s, rest));
        const auto queueMeanwhile = [&] {
            openBarAsAPerson();
            ASSERT_NO_FATAL_FAILURE(ask(u"type 56 plums"_s, std::nullopt, true));
            closeBar();
        };
        EXPECT_EQ(finish([&] { return counting(); }, queueMeanwhile), TaskHistoryEntry::State::completed)
            << answer().toStdString();
        EXPECT_EQ(answer(), typed);
        typedOnce(u"34 pears"_s, pears);
        ASSERT_TRUE(runUntil([&] {
            const TaskHistoryEntry &last = h.model().taskHistory().first();
            return last.userText == u"type 56 plums"_s && last.state == TaskHistoryEntry::State::waitingForConfirmation;
        })) << "the queued request did not ask";
        EXPECT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
        EXPECT_EQ(answer(), typed);
        typedOnce(u"56 plums"_s, plums);
    }

    static std::string describe(const QList<AccessibilityElementSnapshot> &found)
    {
        QStringList lines;
        for (const auto &s : found)
            lines.append(u"#%1 %2 '%3' %4"_s.arg(s.id).arg(s.role, s.displayName(), s.frameDescription));
        return lines.join(u"; "_s).toStdString();
    }

    static QPoint centreOf(const QString &frameDescription)
    {
        const QStringList parts = QString(frameDescription).remove(u"x:"_s).remove(u"y:"_s).remove(u"w:"_s)
                                      .remove(u"h:"_s).split(u' ');
        return QPointF(parts.value(0).toDouble() + parts.value(2).toDouble() / 2,
                       parts.value(1).toDouble() + parts.value(3).toDouble() / 2)
            .toPoint();
    }

    // Where the pointer rests so that the chat bar's bubble, opened below it, lies over `p`.
    static QPoint pointerAbove(QPoint p) { return p - QPoint(0, 100); }

    std::string where(QPoint p)
    {
        const QRect bar = this->bar->panel()->geometry();
        const auto top = desktop->display->topLevelAt(p);
        return u"key %1,%2 bar %3,%4 %5x%6 visible %7 top %8 %9"_s.arg(p.x()).arg(p.y()).arg(bar.x()).arg(bar.y())
            .arg(bar.width()).arg(bar.height()).arg(this->bar->panel()->isVisible())
            .arg(top ? top->className : u"none"_s).arg(top ? top->window : 0).toStdString();
    }

    // The pointer rests above the point and the icon, which trails it from below, stops on it.
    void iconOver(QPoint p)
    {
        movePointer(pointerAbove(p));
        const QRectF qt(QPointF(p) - QPointF(36, 36), placement::icon::size);
        icon->setCurrentOrigin(screenpoints::fromQt(qt, shellgeometry::mainScreen()).topLeft());
        EXPECT_TRUE(QTest::qWaitFor([&] { return tavroWindowAt(p); }, 3000)) << "the icon is not on it: " << where(p);
    }

    // Whether a click at the point would reach a window of ours rather than the application.
    bool tavroWindowAt(QPoint p)
    {
        const auto top = desktop->display->topLevelAt(p);
        return top && top->processId == getpid();
    }

    struct Shared {
        QTemporaryDir folder;
        AtspiAccessibility accessibility;
        QProcess *calculator = nullptr;
        QProcess *editor = nullptr;
        QProcess *gtk4Calculator = nullptr;
        QProcess *terminal = nullptr;
        QProcess *secondEditor = nullptr;
        bool trusted = false;
        bool busOff = false; // the suite starts with the accessibility bus off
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
    std::unique_ptr<FloatingTavroWindowController> icon;
    std::unique_ptr<ChatWindowController> mainWindow;
    unsigned long window = 0; // the application's window
    QPoint confirmedAt; // where the user last clicked Confirm
};

// The same desktop where no screen reader has run: the accessibility bus reads off, turned
// so through the bus itself, before the editor starts. The session has it on again after.
class RealApplicationsWithTheBusOff : public RealApplications {
protected:
    static void SetUpTestSuite()
    {
        if (!onXServer() || !desktopServicesReady())
            return;
        shared = new Shared;
        shared->busOff = AccessibilitySwitch::set(false) && AccessibilitySwitch::isOn() == std::optional(false);
    }

    static void TearDownTestSuite()
    {
        if (shared)
            AccessibilitySwitch::set(true);
        RealApplications::TearDownTestSuite();
    }

    // The row of the checklist beside the chat that tells whether the desktop can be controlled.
    QString computerRow()
    {
        for (const ReadinessItem &item : h.model().readinessItems())
            if (item.id == u"computer"_s)
                return item.detail;
        return {};
    }
};

// The user works in the calculator and asks from the chat bar opened over it: the keys
// under the bar and its bubble are clicked by the numbers the inspection gave, within the
// program's own limit, typing reaches the calculator, and a calculator minimized while the
// user asks comes back and is clicked. A window of another kind on top is refused, saying
// what helps.
TEST_F(RealApplications, KeysUnderTheChatBarAreClickedAndTypingReachesTheCalculator)
{
    ASSERT_NO_FATAL_FAILURE(inspectCalculator());
    const QString name = nameOf(calculator()).value_or(QString());
    EXPECT_TRUE(answer().startsWith(u"Visible UI elements in "_s + name + u":\n\n#1 "_s)) << answer().toStdString();
    EXPECT_LE(h.model().visibleElements().size(), 18);
    for (const char16_t *closed : {u"Quit", u"About", u"Preferences..."})
        EXPECT_FALSE(listed([&](const auto &e) { return e.displayName() == QString::fromUtf16(closed); }))
            << QString::fromUtf16(closed).toStdString() << " in " << describe(h.model().visibleElements());
    const auto digit = listedKey();
    ASSERT_TRUE(digit.has_value()) << describe(h.model().visibleElements());
    const QPoint keyAt = centreOf(digit->frameDescription);

    // The key lies under the bubble of the bar the user opened above it; once they have
    // confirmed, the pointer goes back there and the planet icon, trailing it, rests on the key.
    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id), pointerAbove(keyAt)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tavroWindowAt(keyAt); }, 3000))
        << "the bar does not cover the key: " << where(keyAt);
    ASSERT_EQ(finish([&] { return counting(); }, [&] { iconOver(keyAt); }), TaskHistoryEntry::State::completed)
        << answer().toStdString();
    EXPECT_EQ(answer(), u"Clicked "_s + digit->displayName() + u" in "_s + name + u"."_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay() == digit->displayName(); }, 10000))
        << calculatorDisplay().toStdString();

    // Keys past the limit are reached by typing; the chat bar had the focus.
    pressEscape();
    ASSERT_NO_FATAL_FAILURE(ask(u"type 7*6="_s, pointerAbove(keyAt)));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay() == u"42"_s; }, 10000)) << calculatorDisplay().toStdString();
    EXPECT_TRUE(bar->view()->inputField()->text().isEmpty()) << "typed into the assistant's own field";

    // Minimized and restored, then a key under the bubble; then minimized once the user has
    // confirmed: brought back, then clicked.
    const auto minimize = [&] {
        XIconifyWindow(desktop->display->display(), window, DefaultScreen(desktop->display->display()));
        XSync(desktop->display->display(), False);
    };
    minimize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasFocus(calculator()->processId()); }, 5000));
    ASSERT_NO_FATAL_FAILURE(useApplication(calculator(), calculatorPlace, QPoint(260, 60)));
    pressEscape();
    const auto other = listedKey({digit->displayName().left(1)});
    ASSERT_TRUE(other.has_value()) << describe(h.model().visibleElements());
    const QPoint otherAt = centreOf(other->frameDescription);
    for (const bool minimizedMeanwhile : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(other->id), pointerAbove(otherAt)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return tavroWindowAt(otherAt); }, 3000)) << where(otherAt);
        const auto state = finish([&] { return counting(); },
                                  [&] { minimizedMeanwhile ? minimize() : iconOver(otherAt); });
        EXPECT_EQ(state, TaskHistoryEntry::State::completed) << answer().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay().endsWith(other->displayName().left(1)); }, 10000))
            << calculatorDisplay().toStdString();
    }

    // A window that does not let clicks through, stay-on-top, over the key: refused.
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.setWindowTitle(u"Sticky note"_s);
    onTop.setGeometry(QRect(keyAt - QPoint(40, 30), QSize(80, 60)));
    onTop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&onTop));
    const QString before = calculatorDisplay();
    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id), pointerAbove(keyAt)));
    EXPECT_EQ(finish(), TaskHistoryEntry::State::failed);
    const QString refusal = u"Tavro blocked this computer-control action: #%1 is covered by "_s.arg(digit->id);
    EXPECT_TRUE(answer().startsWith(refusal)) << answer().toStdString();
    EXPECT_TRUE(answer().endsWith(u"'s window, so the click would land there. Move that window aside, then ask "
                                  u"again."_s))
        << answer().toStdString();
    EXPECT_EQ(calculatorDisplay(), before);
}

// A request typed into the chat bar while a task runs waits its turn. When it comes, the
// calculator has the keyboard and the bar had hidden: the bar comes back where it was, with
// the request's Confirm in its bubble, and the confirmed request types into the calculator.
TEST_F(RealApplications, AQueuedRequestAsksItsConfirmationInTheChatBar)
{
    ASSERT_NO_FATAL_FAILURE(inspectCalculator());
    const auto digit = listedKey({u"5"_s});
    ASSERT_TRUE(digit.has_value()) << describe(h.model().visibleElements());
    const QPoint overDisplay = calculatorPlace.topLeft() + QPoint(260, 40);
    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id), overDisplay));
    const auto queueNext = [&] { ASSERT_NO_FATAL_FAILURE(ask(u"type 5"_s, overDisplay, true)); };
    ASSERT_EQ(finish([&] { return counting(); }, queueNext), TaskHistoryEntry::State::completed)
        << answer().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay().endsWith(digit->displayName().left(1)); }, 10000))
        << calculatorDisplay().toStdString();

    ASSERT_TRUE(runUntil([&] {
        const TaskHistoryEntry &last = h.model().taskHistory().first();
        return last.userText == u"type 5"_s && last.state == TaskHistoryEntry::State::waitingForConfirmation;
    })) << "the queued request did not ask";
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->panel()->isVisible(); }, 5000)) << "the bar stayed hidden";
    QAbstractButton *confirm = confirmButton();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return confirm->isVisible(); }, 5000)) << "no Confirm in the bubble";
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay().endsWith(u"5"_s); }, 10000))
        << calculatorDisplay().toStdString();
}

// Focus that moves by itself after the request (the pointer over another window once the
// user leaves Confirm; focus follows the mouse here) does not change the application the
// request was made in: it is brought back, typed into and clicked, and the chat names it.
// A click in the other application, though, means the user went there: nothing is sent.
TEST_F(RealApplications, FocusThatFollowsThePointerDoesNotChangeTheTarget)
{
    ASSERT_NO_FATAL_FAILURE(switchTo(editor(), editorPlace));
    const QString notes = displayOf(editor());
    ASSERT_NO_FATAL_FAILURE(useApplication(calculator(), calculatorPlace, QPoint(260, 60)));
    pressEscape();
    const QString name = nameOf(calculator()).value_or(QString());
    const QPoint overEditor = editorPlace.center();

    ASSERT_NO_FATAL_FAILURE(ask(u"type 5"_s, calculatorPlace.topLeft() + QPoint(260, 40)));
    ASSERT_EQ(finish([&] { return counting(); }, [&] { movePointer(overEditor); }), TaskHistoryEntry::State::completed)
        << answer().toStdString();
    EXPECT_EQ(answer(), u"Typed into the focused field in "_s + name + u"."_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay() == u"5"_s; }, 10000))
        << calculatorDisplay().toStdString();
    EXPECT_EQ(displayOf(editor()), notes) << "typed into the editor";

    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s, calculatorPlace.topLeft() + QPoint(260, 40)));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    const auto digit = listedKey();
    ASSERT_TRUE(digit.has_value()) << describe(h.model().visibleElements());
    pressEscape();
    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id), calculatorPlace.topLeft() + QPoint(260, 40)));
    ASSERT_EQ(finish([&] { return counting(); }, [&] { movePointer(overEditor); }), TaskHistoryEntry::State::completed)
        << answer().toStdString();
    EXPECT_EQ(answer(), u"Clicked "_s + digit->displayName() + u" in "_s + name + u"."_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay().endsWith(digit->displayName().left(1)); }, 10000))
        << calculatorDisplay().toStdString();

    // The user clicks into the editor during the countdown: they went there on purpose.
    const QString shown = calculatorDisplay();
    ASSERT_NO_FATAL_FAILURE(ask(u"type 9"_s, calculatorPlace.topLeft() + QPoint(260, 40)));
    ASSERT_EQ(finish([&] { return counting(); }, [&] { userClickInto(editor(), overEditor); }),
              TaskHistoryEntry::State::failed);
    const QString editorName = nameOf(editor()).value_or(QString());
    EXPECT_EQ(answer(), u"Tavro blocked this computer-control action: you went on in "_s + editorName
                            + u" after asking, so nothing was sent to "_s + name + u" or to "_s + editorName
                            + u". Go back to "_s + name + u" and ask again."_s);
    EXPECT_EQ(calculatorDisplay(), shown);
    EXPECT_EQ(displayOf(editor()), notes);
}

// Two editors, one above the other; then the editor above the calculator.
TEST_F(RealApplications, OpeningAndClosingTheBarOverAnotherEditorLeavesTheInputWhereItWasAsked)
{
    ASSERT_NO_FATAL_FAILURE(askOverTheAppBelowAndOpenAndCloseTheBarMeanwhile(secondEditor()));
}

TEST_F(RealApplications, OpeningAndClosingTheBarOverTheCalculatorLeavesTheInputWhereItWasAsked)
{
    ASSERT_NO_FATAL_FAILURE(askOverTheAppBelowAndOpenAndCloseTheBarMeanwhile(calculator()));
}

// In the editor: a numbered click on its text area, typing, then select all and copy
// written as this desktop writes them, each confirmed in the chat bar opened over the
// editor, leave the typed text on the clipboard. Clicking the field while the countdown
// asks for it does not stop the typing.
TEST_F(RealApplications, TheEditorTakesAClickTypingSelectAllAndCopy)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(editor(), editorPlace));
    const QPoint overEditor = editorPlace.topLeft() + QPoint(200, 80);
    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s, overEditor));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed);
    const auto area = listed([](const AccessibilityElementSnapshot &e) {
        return e.role == u"TextField"_s && e.value.startsWith(u"Shopping list"_s);
    });
    ASSERT_TRUE(area.has_value()) << describe(h.model().visibleElements());
    QGuiApplication::clipboard()->clear();

    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(area->id), overEditor));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    // Named by its first line, not by the whole document.
    EXPECT_EQ(answer(), u"Clicked Shopping list\u2026 in "_s + nameOf(editor()).value_or(QString()) + u"."_s);

    const QString typed = u"wörld ✓ 42"_s;
    ASSERT_NO_FATAL_FAILURE(ask(u"type "_s + typed, overEditor));
    const auto lastSecond = [&] { return h.model().currentActivity().value_or(QString()).contains(u"in 1 seconds"_s); };
    const QPoint field = centreOf(area->frameDescription);
    ASSERT_EQ(finish(lastSecond, [&] { userClick(field); }), TaskHistoryEntry::State::completed)
        << answer().toStdString();
    EXPECT_TRUE(bar->view()->inputField()->text().isEmpty()) << "typed into the assistant's own field";

    ASSERT_NO_FATAL_FAILURE(ask(u"press ctrl a"_s, overEditor));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    ASSERT_NO_FATAL_FAILURE(ask(u"press control c"_s, overEditor));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    const auto copied = [] { return QGuiApplication::clipboard()->text(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return copied().contains(typed) && copied().contains(u"Shopping list"_s); },
                                10000))
        << copied().toStdString();
}

// The desktop's own calculator is a GTK 4 application: its keys are listed within the
// program's limit, numbered and clicked by number at their place on the screen, and typing
// reaches it.
TEST_F(RealApplications, TheGtk4CalculatorIsInspectedTypedIntoAndClicked)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(gtk4Calculator(), calculatorPlace, QPoint(200, 140)));
    const QPoint over = calculatorPlace.topLeft() + QPoint(180, 30);
    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s, over));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    const QString name = nameOf(gtk4Calculator()).value_or(QString());
    EXPECT_TRUE(answer().startsWith(u"Visible UI elements in "_s + name + u":\n\n#1 "_s)) << answer().toStdString();
    EXPECT_EQ(h.model().visibleElements().size(), 18) << describe(h.model().visibleElements());
    const auto digit = listedKey();
    ASSERT_TRUE(digit.has_value()) << describe(h.model().visibleElements());
    // Placed on the screen where the key is drawn: inside the calculator's window.
    EXPECT_TRUE(calculatorPlace.contains(centreOf(digit->frameDescription))) << digit->frameDescription.toStdString();

    ASSERT_NO_FATAL_FAILURE(ask(u"type 7*6="_s, over));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gtk4Display().contains(u"42"_s); }, 10000)) << gtk4Display().toStdString();

    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id), over));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_EQ(answer(), u"Clicked "_s + digit->displayName() + u" in "_s + name + u"."_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gtk4Display() == digit->displayName().left(1); }, 10000))
        << gtk4Display().toStdString();
}

// A Qt application, the terminal the user works in, under the chat bar opened over it:
// typing and Enter reach its shell.
TEST_F(RealApplications, TheQtTerminalTakesTypingAndEnter)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(terminal(), editorPlace));
    const QPoint over = editorPlace.topLeft() + QPoint(200, 80);
    const QString name = nameOf(terminal()).value_or(QString());
    ASSERT_NO_FATAL_FAILURE(ask(u"type echo tavro > typed.txt"_s, over));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_EQ(answer(), u"Typed into the focused field in "_s + name + u"."_s);
    ASSERT_NO_FATAL_FAILURE(ask(u"press enter"_s, over));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    const auto typed = [] {
        QFile file(shared->folder.filePath(u"typed.txt"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed() == "tavro\n"; }, 10000)) << typed().toStdString();
}

// Scrolling in the editor, a GTK 3 application: from the chat bar over it and from the
// bar beside it, the wheel turns over the editor's text.
TEST_F(RealApplications, TheEditorScrollsFromTheChatBarOverItOrBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(editor(), editorPlace));
    ASSERT_NO_FATAL_FAILURE(scrollFromTheBar(editor(), editorPlace.topLeft() + QPoint(200, 80), u"down"_s));
}

// The GTK 4 calculator's history, longer than it shows after the user's sums, scrolls
// under the chat bar's Confirm.
TEST_F(RealApplications, TheGtk4CalculatorHistoryScrollsUnderTheChatBar)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(gtk4Calculator(), calculatorPlace, QPoint(200, 140)));
    for (int sum = 1; sum <= 20; ++sum) {
        for (const QString &character : text::graphemes(QString::number(sum) + u"+1"_s))
            ASSERT_TRUE(desktop->input.postCharacter(character));
        ASSERT_TRUE(desktop->input.postKey(InputEvents::KeyCode::returnKey, false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return gtk4Display() == QString::number(sum + 1); }, 10000))
            << gtk4Display().toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrolledTo(gtk4Calculator()).value_or(0) > 0; }, 10000))
        << "the history does not scroll";
    // The history lies across the calculator's top, and the bubble's Confirm comes some 170 px
    // below the pointer and 70 px left of it: the user rests the pointer above the calculator.
    const QPoint history = calculatorPlace.topLeft() + QPoint(260, 110);
    ASSERT_NO_FATAL_FAILURE(scrollFromTheBar(gtk4Calculator(), history + QPoint(73, -170), u"up"_s, false));
}

// The Qt terminal's scrollback, after a long listing, scrolls from the chat bar over the
// terminal and from the bar beside it.
TEST_F(RealApplications, TheQtTerminalScrollsFromTheChatBarOverItOrBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(terminal(), editorPlace));
    for (const QString &character : text::graphemes(u"seq 1 300"_s))
        ASSERT_TRUE(desktop->input.postCharacter(character));
    ASSERT_TRUE(desktop->input.postKey(InputEvents::KeyCode::returnKey, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrolledTo(terminal()).value_or(0) > 100; }, 10000))
        << "the listing did not scroll the terminal";
    ASSERT_NO_FATAL_FAILURE(scrollFromTheBar(terminal(), editorPlace.topLeft() + QPoint(200, 80), u"up"_s));
}

// The main window is an ordinary window: the calculator the user clicks comes in front of
// it, and a key it covered before is clicked. Closed, it gives the keyboard back to the
// calculator, and the global shortcut opens the chat bar again.
TEST_F(RealApplications, TheMainWindowStaysBelowTheApplicationAndGivesTheKeyboardBack)
{
    ASSERT_NO_FATAL_FAILURE(inspectCalculator());
    const auto digit = listedKey();
    ASSERT_TRUE(digit.has_value()) << describe(h.model().visibleElements());
    const QPoint keyAt = centreOf(digit->frameDescription);

    mainWindow = std::make_unique<ChatWindowController>(h.model(), desktop->workspace, nullptr, &shell);
    mainWindow->setFocusReturn(desktop->applications.get());
    QWidget *panel = mainWindow->panel();
    panel->move(keyAt - QPoint(panel->width() / 2, 40));
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tavroWindowAt(keyAt); }, 5000));

    // The user goes back to the calculator, clicking its display, and asks for the key the
    // main window lies over.
    userClick(calculatorPlace.topLeft() + QPoint(60, 60));
    ASSERT_NO_FATAL_FAILURE(ask(u"click element %1"_s.arg(digit->id), calculatorPlace.topLeft() + QPoint(60, 40)));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calculatorDisplay() == digit->displayName(); }, 10000))
        << calculatorDisplay().toStdString();

    // The user clicks the planet icon, then works in the main window, then closes it.
    bar->hide();
    userClick(icon->panel()->geometry().center());
    panel->show();
    panel->raise();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    panel->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasFocus(calculator()->processId()); }, 5000))
        << "the keyboard went to no application";
    pressBarShortcut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->panel()->isVisible(); }, 5000)) << "the shortcut did nothing";
}

// The assistant's own windows never count as the application the user works in, and the
// one that had the focus before them stays the front application.
TEST_F(RealApplications, TheFrontApplicationIsTheLastOneActiveThatIsNotTavro)
{
    ASSERT_NO_FATAL_FAILURE(useApplication(calculator(), calculatorPlace));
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
    ASSERT_NO_FATAL_FAILURE(useApplication(calculator(), calculatorPlace));
    ASSERT_NO_FATAL_FAILURE(useApplication(editor(), editorPlace));
    const QString editorName = nameOf(editor()).value_or(QString());
    ASSERT_FALSE(editorName.isEmpty());
    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s, editorPlace.topLeft() + QPoint(200, 80)));
    EXPECT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(answer().startsWith(u"Visible UI elements in "_s + editorName + u":\n\n#1 "_s)) << answer().toStdString();

    // A second calculator, used for a moment and closed while the assistant's own window
    // is active, so the window manager gives the focus to no other application.
    std::unique_ptr<QProcess> other(start(u"galculator"_s, {}));
    ASSERT_NO_FATAL_FAILURE(switchTo(other.get(), calculatorPlace));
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

    ASSERT_NO_FATAL_FAILURE(ask(u"inspect ui"_s, editorPlace.topLeft() + QPoint(200, 80)));
    EXPECT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_TRUE(answer().startsWith(u"Visible UI elements in "_s + editorName + u":\n\n#1 "_s)) << answer().toStdString();
}

// The first request of a desktop whose accessibility bus is off: the assistant turns the bus
// on itself as it finds it off, and goes on; the text reaches the editor the user works in,
// in the one request, and the checklist beside the chat says control is ready.
TEST_F(RealApplicationsWithTheBusOff, TheFirstTypedRequestReachesTheEditor)
{
    // A GTK 3 application is on the bus while the bus is off: it joins whatever the switch says.
    ASSERT_NO_FATAL_FAILURE(useApplication(editor(), editorPlace));
    ASSERT_EQ(AccessibilitySwitch::isOn(), std::optional(false)) << "the bus is not off";
    EXPECT_EQ(computerRow(), u"Needs permission"_s);
    const QString name = nameOf(editor()).value_or(QString());
    ASSERT_FALSE(displayOf(editor()).contains(u"hello world"_s));

    ASSERT_NO_FATAL_FAILURE(ask(u"type hello world"_s, editorPlace.topLeft() + QPoint(200, 80)));
    ASSERT_EQ(finish(), TaskHistoryEntry::State::completed) << answer().toStdString();
    EXPECT_EQ(answer(), u"Typed into the focused field in "_s + name + u"."_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return displayOf(editor()).contains(u"hello world"_s); }, 10000))
        << displayOf(editor()).left(200).toStdString();
    EXPECT_TRUE(bar->view()->inputField()->text().isEmpty()) << "typed into the assistant's own field";
    EXPECT_EQ(AccessibilitySwitch::isOn(), std::optional(true));
    EXPECT_EQ(computerRow(), u"Control ready"_s);
}

} // namespace
} // namespace tavro::test
