#include "AppDelegate.h"

#include "AppModel.h"
#include "AppServices.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/ChatWindowController.h"
#include "windows/CursorOverlayWindowController.h"
#include "windows/FirstFrameWatch.h"
#include "windows/FloatingTavroWindowController.h"
#include "windows/MenuBarItem.h"
#include "windows/ShellCommands.h"
#include "windows/ShellPlacement.h"
#include "views/components/DrawnImageCache.h"
#include "views/components/TavroMiniIcon.h"

#include "platform/linux/DialogFilePicker.h"
#include "platform/linux/SingleInstance.h"
#include "platform/linux/X11GlobalShortcuts.h"
#include "platform/linux/X11ShellWindows.h"

#include "platform/Screens.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>


#include <csignal>
#include <cstdio>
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

// A window that is not painted by then (not exposed, say) holds the launch up no longer.
constexpr auto kFirstFrameLimit = std::chrono::milliseconds(1000);

// The installed icon where the theme has it, else the same planet drawn here (and kept,
// so a later start reads it). Looking in the icon theme takes longer than drawing, so it is
// done once the first frame is on screen.
QIcon applicationIcon()
{
    const QImage drawn = drawncache::image(u"app-icon-128"_s, [] {
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        TavroMiniIcon::paint(painter, QPointF(4, 4), 120);
        painter.end();
        return image;
    });
    return QIcon::fromTheme(QStringLiteral("org.tavro.TavroAgent"), QIcon(QPixmap::fromImage(drawn)));
}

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

QCoro::Task<void> AppDelegate::start()
{
    m_instance = std::make_unique<SingleInstance>(QString::fromLatin1(sessionName));
    connect(m_instance.get(), &SingleInstance::activationRequested, this,
            [this] { showMainWindowForAnotherStart(); });
    const SingleInstance::Claim claim = co_await m_instance->claim();
    if (claim == SingleInstance::Claim::first) {
        co_await applicationDidFinishLaunching();
        co_return;
    }
    // The first instance owns the stores: this one reads and writes nothing.
    const auto asked = co_await m_instance->activateFirst();
    if (asked) {
        std::fprintf(stderr, "Tavro Agent is already running; its main window is shown.\n");
        QCoreApplication::exit(0);
    } else {
        std::fprintf(stderr, "Tavro Agent is already running, but it did not answer: %s\n",
                     qPrintable(asked.error()));
        QCoreApplication::exit(1);
    }
}

QCoro::Task<void> AppDelegate::applicationDidFinishLaunching()
{
    if (m_launchStarted)
        co_return;
    m_launchStarted = true;

    auto picker = std::make_unique<DialogFilePicker>();
    m_filePicker = picker.get();
    m_services = std::make_unique<AppServices>(std::move(picker));
    AppModel &model = m_services->model();
    auto shellWindows = std::make_unique<X11ShellWindows>();
    // Input meant for the user's application passes through every window of ours.
    m_services->computerControl().setOwnWindows(shellWindows.get());
    m_shellWindows = std::move(shellWindows);

    // The icon and the tray come first: the icon is drawn in a few milliseconds, the main
    // window in tens. Without a tray the main window is the plain way in, so it is built and
    // shown as soon as the icon is on screen; with one, it waits hidden with the other windows.
    const bool withTray = QSystemTrayIcon::isSystemTrayAvailable();
    m_floatingTavro = std::make_unique<FloatingTavroWindowController>(
        model, m_services->screens(), *m_shellWindows, m_services->clock(),
        [this](QRectF iconFrame) { showChatBarBelowTavro(iconFrame); },
        [this](QRectF iconFrame) {
            showChatBarBelowTavro(iconFrame);
            if (m_services)
                m_services->model().startConversationMode();
        });
    FirstFrameWatch iconFrame(m_floatingTavro->panel(), kFirstFrameLimit);
    Screens &screens = m_services->screens();
    m_floatingTavro->setCurrentOrigin(placement::icon::firstOrigin(screens.mouseLocation(), screens.screens()));
    m_floatingTavro->show();
    m_floatingTavro->startFollowingCursor();
    installMenuBarItem();
    co_await iconFrame.shown();
    if (m_terminated)
        co_return;

    // The stored state fills in the windows; nothing the model stores is written before it.
    model.loadStoredState();
    buildMainWindow();
    if (!withTray) {
        // Its first frame is the window as it stays: the stored state is in it, and the
        // shortcuts' status the installation writes.
        installKeyboardShortcuts();
        FirstFrameWatch windowFrame(m_chatWindow->panel(), kFirstFrameLimit);
        m_chatWindow->panel()->show();
        // The icon floats above the window it may overlap.
        m_floatingTavro->panel()->raise();
        co_await windowFrame.shown();
        if (m_terminated)
            co_return;
    }

    m_previewWindow = std::make_unique<AssistantPreviewWindowController>(
        model, m_services->screens(), *m_shellWindows, m_services->workspace(), m_services->clock(),
        [this] { openFullChat(); });
    m_previewWindow->setFocusReturn(&m_services->runningApplications());
    // The bar leaves the main window's composer and confirmation bar in sight, and the icon
    // stays out from behind the bar.
    m_previewWindow->keepClearOf(m_chatWindow->panel(), [this] { return m_chatWindow->keepClearAreas(); });
    m_previewWindow->setPlacedHandler([this](std::optional<QRectF> frame) {
        if (m_floatingTavro)
            m_floatingTavro->keepClearOf(frame);
    });
    m_cursorOverlay = std::make_unique<CursorOverlayWindowController>(model, *m_shellWindows);
    m_cursorOverlay->show();
    if (withTray)
        installKeyboardShortcuts();

    model.appendLog(u"Tavro Agent launched."_s);
    qCInfo(lcShell) << "Tavro Agent launched.";
    Q_EMIT launched();
    if (std::exchange(m_mainWindowAsked, false))
        openFullChat();

    QApplication::setWindowIcon(applicationIcon());
    // The keyring, the desktop's states and the backends behind them come up now.
    co_await m_services->start();
}

void AppDelegate::buildMainWindow()
{
    m_chatWindow = std::make_unique<ChatWindowController>(m_services->model(), m_services->workspace(), nullptr,
                                                          m_shellWindows.get());
    m_chatWindow->setFocusReturn(&m_services->runningApplications());
    m_filePicker->setParentWindow(m_chatWindow->panel());
}

void AppDelegate::showMainWindowForAnotherStart()
{
    const bool built = m_chatWindow != nullptr;
    openFullChat();
    qCInfo(lcShell) << "Another start asked for the main window;" << (built ? "it is shown." : "it shows once built.");
}

void AppDelegate::openFullChat()
{
    // Asked for before the launch built it: it shows once it is there.
    if (!m_chatWindow || !m_services) {
        m_mainWindowAsked = true;
        return;
    }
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
        AppModel &model = m_services->model();
        // A quit before the stored state loaded must not write the log over with one line.
        model.loadStoredState();
        model.appendLog(u"Tavro Agent closed."_s);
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

