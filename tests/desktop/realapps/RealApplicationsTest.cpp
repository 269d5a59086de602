#include "desktop/computercontrol/DesktopInputLock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XTestInputEvents.h"
#include "services/ComputerControlService.h"
#include "support/Coro.h"
#include "support/Desktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// A calculator and a text editor from the distribution, each started once by the first
// test that needs it (only that one, so no other window takes the focus meanwhile), and
// driven through the same backends the assistant uses.
class RealApplications : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!onXServer() || !desktopServicesReady())
            return;
        shared = new Shared;
        // Toolkits look at the accessibility switch when they start.
        if (!test::await(shared->accessibility.isProcessTrusted(true)))
            return;
        shared->trusted = true;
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

    static QProcess *start(const QString &program, const QStringList &arguments)
    {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return nullptr;
        auto *process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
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
    }

    // Brings the application to the front once its interface can be read.
    void bringToFront(QProcess *process)
    {
        ASSERT_NE(process, nullptr) << "the application is not installed (scripts/install-deps)";
        ASSERT_EQ(process->state(), QProcess::Running);
        const qint64 pid = process->processId();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::await(shared->accessibility.applicationElement(pid)) != nullptr; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto apps = shared->applications->runningApplications();
                const auto it = std::find_if(apps.begin(), apps.end(),
                                             [&](const RunningApplication &a) { return a.processId == pid; });
                if (it == apps.end())
                    return false;
                shared->applications->activate(*it);
                const auto front = shared->applications->frontmostApplication();
                return front && front->processId == pid;
            },
            20000));
    }

    QList<AccessibilityElementSnapshot> inspect(int limit)
    {
        const auto found = test::await(service().inspectVisibleElements(limit));
        EXPECT_TRUE(found.has_value());
        return found.value_or(QList<AccessibilityElementSnapshot>{});
    }

    static std::optional<AccessibilityElementSnapshot> find(const QList<AccessibilityElementSnapshot> &found,
                                                            const QStringList &names)
    {
        for (const auto &s : found)
            if (names.contains(s.displayName()))
                return s;
        return std::nullopt;
    }

    static std::string describe(const QList<AccessibilityElementSnapshot> &found)
    {
        QStringList lines;
        for (const auto &s : found)
            lines.append(u"#%1 %2 '%3' %4"_s.arg(s.id).arg(s.role, s.displayName(), s.frameDescription));
        return lines.join(u"; "_s).toStdString();
    }

    static ComputerControlService &service() { return shared->service; }

    struct Shared {
        QTemporaryDir folder;
        std::shared_ptr<X11Display> display = X11Display::open();
        std::shared_ptr<X11RunningApplications> applications = std::make_shared<X11RunningApplications>(display);
        AtspiAccessibility accessibility;
        X11WindowList windows{display, applications};
        XTestInputEvents input{display};
        SystemClock clock;
        ComputerControlService service{accessibility, *applications, windows, input, clock};
        QProcess *calculator = nullptr;
        QProcess *editor = nullptr;
        bool trusted = false;
    };
    static inline Shared *shared = nullptr;
    std::unique_ptr<DesktopInputLock> lock;
};

// The keypad and the display sit seven and eight levels down, inside unnamed fillers and
// panels; the closed menus' items are not listed in front of them.
TEST_F(RealApplications, TheCalculatorComputesWhatIsPressedByNumber)
{
    ASSERT_NO_FATAL_FAILURE(bringToFront(calculator()));
    const auto first = inspect(18);
    ASSERT_EQ(first.size(), 18);
    for (const char16_t *closed : {u"Quit", u"About", u"Preferences...", u"Basic Mode"})
        EXPECT_FALSE(find(first, {QString::fromUtf16(closed)})) << QString::fromUtf16(closed).toStdString();

    const auto keys = inspect(60);
    QList<int> presses;
    for (const QStringList &names : {QStringList{u"7"_s}, QStringList{u"×"_s, u"*"_s}, QStringList{u"6"_s},
                                     QStringList{u"="_s}}) {
        const auto key = find(keys, names);
        ASSERT_TRUE(key.has_value()) << names.first().toStdString() << " among " << describe(keys);
        EXPECT_TRUE(key->canPress);
        presses.append(key->id);
    }
    for (int id : presses)
        ASSERT_TRUE(test::await(service().clickElement(id)).has_value()) << id;

    // The display is the calculator's one text field; it shows what the keys computed.
    const auto display = [&] {
        const auto found = inspect(60);
        const auto field = std::find_if(found.begin(), found.end(),
                                        [](const AccessibilityElementSnapshot &s) { return s.role == u"TextField"_s; });
        return field == found.end() ? QString() : field->value;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return display() == u"42"_s; }, 10000)) << display().toStdString();
}

// An element numbered while it was shown, then hidden (the item of a menu that closed
// since), is refused, not pressed: pressing it would quit the calculator.
TEST_F(RealApplications, AnElementHiddenSinceItWasNumberedIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(bringToFront(calculator()));
    const auto menus = inspect(18);
    const auto file = find(menus, {u"File"_s});
    ASSERT_TRUE(file.has_value());
    const auto opened = test::await(service().clickElement(file->id));
    ASSERT_TRUE(opened.has_value()) << opened.error().message().toStdString() << " " << describe(menus);
    std::optional<AccessibilityElementSnapshot> quit;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (quit = find(inspect(18), {u"Quit"_s})).has_value(); }, 10000));

    ASSERT_TRUE(service().pressShortcut(u"escape"_s).has_value());
    const qint64 pid = calculator()->processId();
    const auto menuOpen = [&] {
        const auto windows = shared->windows.onScreenWindows().value_or(QList<WindowInfo>{});
        return std::any_of(windows.begin(), windows.end(),
                           [&](const WindowInfo &w) { return w.processId == pid && w.layer != 0; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menuOpen(); }, 10000));

    EXPECT_EQ(test::await(service().clickElement(quit->id)).error(), ComputerControlError::elementCannotPress(quit->id));
    EXPECT_FALSE(inspect(18).isEmpty()); // still answering
    EXPECT_EQ(calculator()->state(), QProcess::Running);
}

// The editor's text area is found by number, clicked (the mouse, since it has no press
// action) and typed into; select all and copy put the whole text on the clipboard.
TEST_F(RealApplications, TheEditorTakesTypedTextAndCopiesItToTheClipboard)
{
    ASSERT_NO_FATAL_FAILURE(bringToFront(editor()));
    const auto found = inspect(18);
    const auto area = std::find_if(found.begin(), found.end(), [](const AccessibilityElementSnapshot &s) {
        return s.role == u"TextField"_s && s.value.startsWith(u"Shopping list"_s);
    });
    ASSERT_NE(area, found.end());
    QGuiApplication::clipboard()->clear();

    ASSERT_TRUE(test::await(service().clickElement(area->id)).has_value());
    const QString typed = u"wörld ✓ 42"_s;
    ASSERT_TRUE(test::await(service().typeTextIntoFocusedField(typed)).has_value());
    ASSERT_TRUE(service().pressShortcut(u"ctrl+a"_s).has_value());
    ASSERT_TRUE(service().pressShortcut(u"ctrl+c"_s).has_value());
    const auto copied = [] { return QGuiApplication::clipboard()->text(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return copied().contains(typed) && copied().contains(u"Shopping list"_s); },
                                10000))
        << copied().toStdString();
}

} // namespace
} // namespace tavro::test
