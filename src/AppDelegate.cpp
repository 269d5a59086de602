#include "AppDelegate.h"

#include "AppModel.h"
#include "AppServices.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/ChatWindowController.h"
#include "windows/CursorOverlayWindowController.h"
#include "windows/FloatingTavroWindowController.h"
#include "windows/MenuBarItem.h"
#include "windows/ShellCommands.h"
#include "windows/ShellPlacement.h"

#include "platform/linux/DialogFilePicker.h"
#include "platform/linux/X11GlobalShortcuts.h"
#include "platform/linux/X11ShellWindows.h"

#include "platform/Screens.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcShell, "tavro.shell")

// The write end of the pipe the signal handler wakes the event loop through.
int signalPipe[2] = {-1, -1};

// Ends the event loop without asking the windows to close: the main window's close only
// hides it, which would hold the quit back.
void quitRun() { QCoreApplication::exit(0); }

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a wake-up.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    // The windows read the model, so they go before the services.
    m_statusItem.reset();
    m_shellCommands.reset();
    m_cursorOverlay.reset();
    m_previewWindow.reset();
    m_floatingTavro.reset();
    m_chatWindow.reset();
    m_services.reset();
}

QCoro::Task<void> AppDelegate::applicationDidFinishLaunching()
{
    if (m_launchStarted)
        co_return;
    m_launchStarted = true;

    auto picker = std::make_unique<DialogFilePicker>();
    DialogFilePicker *filePicker = picker.get();
    m_services = std::make_unique<AppServices>(std::move(picker));
    // The stored state is loaded before any window shows it.
    co_await m_services->start();
    if (m_terminated)
        co_return;
    AppModel &model = m_services->model();

    m_shellWindows = std::make_unique<X11ShellWindows>();
    m_chatWindow = std::make_unique<ChatWindowController>(model, m_services->workspace(), nullptr, m_shellWindows.get());
    filePicker->setParentWindow(m_chatWindow->panel());

    m_previewWindow = std::make_unique<AssistantPreviewWindowController>(
        model, m_services->screens(), *m_shellWindows, m_services->workspace(), m_services->clock(),
        [this] { openFullChat(); });
    m_cursorOverlay = std::make_unique<CursorOverlayWindowController>(model, *m_shellWindows);
    m_floatingTavro = std::make_unique<FloatingTavroWindowController>(
        model, m_services->screens(), *m_shellWindows, m_services->clock(),
        [this](QRectF iconFrame) { showChatBarBelowTavro(iconFrame); },
        [this](QRectF iconFrame) {
            showChatBarBelowTavro(iconFrame);
            if (m_services)
                m_services->model().startConversationMode();
        });
    Screens &screens = m_services->screens();
    m_floatingTavro->setCurrentOrigin(placement::icon::firstOrigin(screens.mouseLocation(), screens.screens()));
    m_floatingTavro->show();
    m_floatingTavro->startFollowingCursor();
    m_cursorOverlay->show();
    installMenuBarItem();
    installKeyboardShortcuts();

    // Without a tray the main window is the plain way in, so it shows at launch.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_chatWindow->panel()->show();
        // The icon floats above the window it may overlap.
        m_floatingTavro->panel()->raise();
    }

    model.appendLog(u"Tavro Agent launched."_s);
    qCInfo(lcShell) << "Tavro Agent launched.";
    Q_EMIT launched();
}

void AppDelegate::openFullChat()
{
    if (!m_chatWindow || !m_services)
        return;
    Screens &screens = m_services->screens();
    const QPointF origin = ChatWindowController::fullChatOrigin(
        screens.mouseLocation(), QSizeF(m_chatWindow->panel()->size()), screens.screens());
    m_chatWindow->showAt(origin);
}

void AppDelegate::showChatBarAtMouse()
{
    if (!m_previewWindow)
        return;
    m_previewWindow->anchorAtCursor();
    m_previewWindow->refreshLayout();
    m_previewWindow->show();
}

void AppDelegate::showChatBarBelowTavro(const QRectF &iconFrame)
{
    if (!m_previewWindow)
        return;
    m_previewWindow->anchorBelowTavro(iconFrame);
    m_previewWindow->refreshLayout();
    m_previewWindow->show();
}

void AppDelegate::installMenuBarItem()
{
    m_shellCommands = std::make_unique<ShellCommands>(
        m_services ? &m_services->model() : nullptr,
        ShellActions{[this] { showChatBarAtMouse(); }, [this] { openFullChat(); }, [] { quitRun(); }});
    m_statusItem = std::make_unique<MenuBarItem>(*m_shellCommands);
}

void AppDelegate::installKeyboardShortcuts()
{
    if (!m_shellCommands)
        return;
    m_globalShortcuts = std::make_unique<X11GlobalShortcuts>();
    m_shellCommands->installKeyboardShortcuts(*m_globalShortcuts, m_chatWindow ? m_chatWindow->panel() : nullptr);
}

void AppDelegate::openMinibarFromMenu()
{
    if (m_shellCommands)
        m_shellCommands->openMinibarFromMenu();
}

void AppDelegate::talkFromMenu()
{
    if (m_shellCommands)
        m_shellCommands->talkFromMenu();
}

void AppDelegate::lookAtScreenFromMenu()
{
    if (m_shellCommands)
        m_shellCommands->lookAtScreenFromMenu();
}

void AppDelegate::openChatFromMenu() { openFullChat(); }

void AppDelegate::quitFromMenu() { quitRun(); }

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_globalShortcuts)
        m_globalShortcuts->remove();
    if (m_services) {
        m_services->model().appendLog(u"Tavro Agent closed."_s);
        qCInfo(lcShell) << "Tavro Agent closed.";
    }
}

void AppDelegate::quitOnTerminationSignals()
{
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qCWarning(lcShell) << "Could not watch for termination signals:" << strerror(errno);
        return;
    }
    m_signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        qCInfo(lcShell) << "Termination signal received; quitting.";
        quitRun();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT}) {
        if (::sigaction(signal, &action, nullptr) != 0)
            qCWarning(lcShell) << "Could not handle signal" << signal << ":" << strerror(errno);
    }
}

} // namespace tavro
