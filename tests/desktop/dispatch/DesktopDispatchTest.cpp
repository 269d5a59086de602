#include "../computercontrol/DesktopInputLock.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/QtScreenCapture.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XTestInputEvents.h"
#include "platform/linux/XdgLoginItem.h"
#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// A window of the test's own that records what reaches it.
class TargetWindow : public QWidget {
public:
    TargetWindow()
    {
        setWindowTitle(u"Tavro dispatch target %1"_s.arg(getpid()));
        auto *layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        auto *shortcut = new QShortcut(QKeySequence(u"Ctrl+L"_s), this);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        setWindowFlag(Qt::WindowStaysOnTopHint);
        resize(320, 120);
        move(80, 80);
    }
    QLineEdit *edit;
    int shortcuts = 0;
};

// The model on the harness's stores and a manual clock, with the real workspace, input,
// window list, application list and screen capture of the X session.
class DesktopDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_X_SERVER();
        lock = std::make_unique<DesktopInputLock>();
        display = X11Display::open();
        ASSERT_TRUE(display);
        applications = std::make_shared<X11RunningApplications>(display);
        windows = std::make_unique<X11WindowList>(display, applications);
        input = std::make_unique<XTestInputEvents>(display);
        workspace = std::make_unique<LinuxWorkspace>([]() -> QCoro::Task<QString> { co_return QString(); });
        automation = std::make_unique<AutomationService>(*workspace);
        // Input goes by the trust answer; which element is where is not needed here.
        control = std::make_unique<ComputerControlService>(h.accessibility, *applications, *windows, *input, h.clock);
        browser = std::make_unique<BrowserUseService>(*automation, control.get());
        model = std::make_unique<AppModel>(
            AppModelServices{
                .settingsStore = h.providerSettings,
                .voiceSettingsStore = h.voiceSettings,
                .speechInput = h.speechInput,
                .speechOutput = h.speechOutput,
                .automation = *automation,
                .planner = h.planner,
                .logStore = h.logStore,
                .taskHistoryStore = h.taskHistoryStore,
                .launchAtLoginService = h.launchAtLogin,
                .modelDiscovery = h.modelDiscovery,
                .memoryStore = h.memoryStore,
                .websiteBuilder = h.websiteBuilder,
                .computerControl = *control,
                .taskRunner = h.taskRunner,
                .browserUse = *browser,
                .clipboard = h.clipboard,
                .noteWriter = h.noteWriter,
                .routineStore = h.routineStore,
                .routineService = h.routineService,
                .subagentCoordinator = h.subagentCoordinator,
                .mcpConnectorStore = h.mcpConnectorStore,
                .mcpConnectorService = h.mcpConnectorService,
                .promptQueueStore = h.promptQueueStore,
                .skillStore = h.skillStore,
                .skillMatcher = h.skillMatcher,
                .sessionArchiveStore = h.sessionArchiveStore,
                .socialConnectorStore = h.socialConnectorStore,
                .socialConnectorService = h.socialConnectorService,
                .http = h.http,
            },
            AppModelPlatform{
                .clock = h.clock,
                .defaults = h.defaults,
                .folders = h.folders,
                .screens = h.screens,
                .runningApplications = *applications,
                .loginItem = h.loginItem,
                .speechRecognizer = h.recognizer,
                .screenCapture = capture,
                .filePicker = h.filePicker,
                .workspace = *workspace,
                .permissionProbe = h.permissionProbe,
            });
        await(control->isAccessibilityTrusted(false));
    }

    void TearDown() override { model.reset(); }

    // Runs the task to its end, moving the manual clock through countdowns and typing.
    void run(AgentAction action)
    {
        bool finished = false;
        AgentTask task = AgentTask::make(u"request"_s, u"Do it"_s, {}, std::move(action));
        QCoro::Task<void> job = mark(finished, std::move(task));
        QElapsedTimer real;
        real.start();
        for (int ticks = 0; !finished && real.elapsed() < 10'000;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!finished && ticks++ < 1000)
                h.clock.advance(20ms);
        }
        ASSERT_TRUE(finished) << "the task did not end";
    }

    QCoro::Task<void> mark(bool &finished, AgentTask task)
    {
        co_await ModelProbe::execute(*model, std::move(task));
        finished = true;
    }

    void bringToFront(QWidget &window)
    {
        const auto apps = applications->runningApplications();
        const auto ours = std::find_if(apps.begin(), apps.end(),
                                       [](const RunningApplication &a) { return a.processId == getpid(); });
        ASSERT_NE(ours, apps.end());
        EXPECT_TRUE(applications->activate(*ours));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    ModelHarness h;
    std::unique_ptr<DesktopInputLock> lock;
    std::shared_ptr<X11Display> display;
    std::shared_ptr<X11RunningApplications> applications;
    std::unique_ptr<X11WindowList> windows;
    std::unique_ptr<XTestInputEvents> input;
    std::unique_ptr<LinuxWorkspace> workspace;
    std::unique_ptr<AutomationService> automation;
    std::unique_ptr<ComputerControlService> control;
    std::unique_ptr<BrowserUseService> browser;
    QtScreenCapture capture;
    std::unique_ptr<AppModel> model;
};

TEST_F(DesktopDispatch, OpensAnApplicationFromATestDesktopEntry)
{
    if (QStandardPaths::findExecutable(u"gio"_s).isEmpty() && QStandardPaths::findExecutable(u"gtk-launch"_s).isEmpty())
        GTEST_SKIP() << "needs gio or gtk-launch";
    TempHome home;
    const QString marker = home.filePath(u"dispatch marker"_s);
    const QString entry = home.filePath(u".local/share/applications/tavro-dispatch-test.desktop"_s);
    QDir().mkpath(QFileInfo(entry).absolutePath());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Tavro Dispatch Test\nExec=touch "
               + XdgLoginItem::execArgument(marker).toUtf8() + "\n");
    file.close();

    run(action::OpenApp{u"Tavro Dispatch Test"_s});
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); })) << "the entry's command did not run";
}

TEST_F(DesktopDispatch, TypesIntoARealFieldAndPressesAShortcut)
{
    TargetWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bringToFront(window);
    window.edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.edit->hasFocus(); }));

    run(action::TypeText{u"Hello Tavro 42"_s});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.edit->text() == u"Hello Tavro 42"_s; }))
        << window.edit->text().toStdString();

    run(action::PressShortcut{u"ctrl+l"_s});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.shortcuts == 1; }));
}

TEST_F(DesktopDispatch, CapturesTheScreenAsAPng)
{
    await(model->captureScreenAttachment());
    ASSERT_EQ(model->pendingAttachments().size(), 1);
    const ChatAttachment shot = model->pendingAttachments().first();
    EXPECT_EQ(shot.kind, ChatAttachment::Kind::photo);
    QImage decoded;
    ASSERT_TRUE(decoded.load(shot.url.toLocalFile(), "PNG"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(decoded.size(), screen->size() * screen->devicePixelRatio());
}

} // namespace
} // namespace tavro::test
