#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>

class QSocketNotifier;

namespace tavro {

class AppServices;
class AssistantPreviewWindowController;
class ChatWindowController;
class CursorOverlayWindowController;
class DialogFilePicker;
class FloatingTavroWindowController;
class GlobalShortcuts;
class MenuBarItem;
class ShellCommands;
class ShellWindows;
class SingleInstance;

// The process shell: builds the services and the windows once the event loop runs, and
// writes the first and last lines of the action log. Lives for the whole process; nothing
// it builds is released before exit.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // The session bus name of the running program, and the name of its lock file.
    static constexpr const char *sessionName = "org.tavro.TavroAgent";

    AppDelegate();
    ~AppDelegate() override;

    // Claims the session's one instance, then launches; a later start instead asks the first
    // to show its main window, says so on standard error and ends the run (0 when the first
    // answered).
    QCoro::Task<void> start();
    // The launch sequence; runs once, with the event loop running. What is seen first (the
    // icon and the tray, or the main window where there is no tray) is on screen before
    // the stored state, the keyring and the desktop's backends load; the rest follows.
    QCoro::Task<void> applicationDidFinishLaunching();
    // The exit sequence; the application calls it as it quits.
    void applicationWillTerminate();

    // "Open full chat" (the chat bar's button, the menu's "Open Chat"): the main window
    // near the pointer, in front, with the keyboard.
    void openFullChat();

    // SIGTERM and SIGINT quit through the event loop, so the exit sequence still runs.
    void quitOnTerminationSignals();

    AppServices *services() const { return m_services.get(); }
    ChatWindowController *chatWindow() const { return m_chatWindow.get(); }
    AssistantPreviewWindowController *previewWindow() const { return m_previewWindow.get(); }
    FloatingTavroWindowController *floatingTavro() const { return m_floatingTavro.get(); }
    CursorOverlayWindowController *cursorOverlay() const { return m_cursorOverlay.get(); }
    ShellCommands *shellCommands() const { return m_shellCommands.get(); }

    // The menu's and the shortcuts' commands.
    void openMinibarFromMenu();
    void talkFromMenu();
    void lookAtScreenFromMenu();
    void openChatFromMenu();
    void quitFromMenu();

Q_SIGNALS:
    void launched();

private:
    // The chat bar below the pointer or the icon, in front with the keyboard.
    void showChatBarAtMouse();
    void showChatBarBelowTavro(const QRectF &iconFrame);
    void installMenuBarItem();
    void installKeyboardShortcuts();
    void buildMainWindow();
    // Another start asked for the main window: shown now, or once it is built.
    void showMainWindowForAnotherStart();

    // Declared before the windows that use them, so they go last.
    std::unique_ptr<ShellWindows> m_shellWindows;
    std::unique_ptr<GlobalShortcuts> m_globalShortcuts;
    std::unique_ptr<FloatingTavroWindowController> m_floatingTavro;
    std::unique_ptr<ChatWindowController> m_chatWindow;
    std::unique_ptr<AssistantPreviewWindowController> m_previewWindow;
    std::unique_ptr<CursorOverlayWindowController> m_cursorOverlay;
    std::unique_ptr<ShellCommands> m_shellCommands;
    std::unique_ptr<MenuBarItem> m_statusItem;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SingleInstance> m_instance;
    QPointer<QSocketNotifier> m_signalNotifier;
    bool m_launchStarted = false;
    bool m_terminated = false;
    // The main window was asked for before it was built.
    bool m_mainWindowAsked = false;
    // Owned by the services; its dialog's parent is the main window, once there is one.
    DialogFilePicker *m_filePicker = nullptr;
};

} // namespace tavro
