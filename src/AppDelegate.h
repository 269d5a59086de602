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
class FloatingTavroWindowController;
class GlobalShortcuts;
class MenuBarItem;
class ShellCommands;
class ShellWindows;

// The process shell: builds the services and the windows once the event loop runs, and
// writes the first and last lines of the action log. Lives for the whole process; nothing
// it builds is released before exit.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    // The launch sequence; runs once, with the event loop running.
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
    QPointer<QSocketNotifier> m_signalNotifier;
    bool m_launchStarted = false;
    bool m_terminated = false;
};

} // namespace tavro
