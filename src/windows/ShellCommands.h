#pragma once

#include "platform/GlobalShortcuts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QShortcut;
class QWidget;

namespace tavro {

class AppModel;

// What the shell's doors (the tray menu and the three shortcuts) do. The windows they open
// are handed in by the application delegate.
struct ShellActions {
    // The chat bar at the mouse; the main window stands in until there is a chat bar.
    std::function<void()> showChatBarAtMouse;
    // The main window, placed as the open-full-chat action places it.
    std::function<void()> openChat;
    std::function<void()> quit;
};

class ShellCommands final : public QObject {
    Q_OBJECT
public:
    static inline const QString allReadyStatus = QStringLiteral(
        "Shortcuts ready: Ctrl+Alt+Space talk/stop, Ctrl+Alt+M minibar, Ctrl+Alt+L look.");
    static inline const QString lookAtScreenRequest =
        QStringLiteral("Look at my screen and help me understand what to do next.");
    static inline const QString startedListeningStatus = QStringLiteral("Started listening with Ctrl+Alt+Space.");
    static inline const QString notListeningStatus =
        QStringLiteral("Listening did not start with Ctrl+Alt+Space.");

    ShellCommands(AppModel *model, ShellActions actions, QObject *parent = nullptr);
    ~ShellCommands() override;

    // Takes the three combinations from the desktop. Any the desktop refuses still works
    // while one of our windows is active, through a shortcut on `fallbackHost`. The status
    // and the log say which combinations are ready.
    void installKeyboardShortcuts(GlobalShortcuts &shortcuts, QWidget *fallbackHost);
    // The status line after an install with these results.
    static QString installStatus(const QList<ShortcutGrab> &grabs);
    static QString installLogLine(const QList<ShortcutGrab> &grabs);

    // One press of a combination; true when its command ran.
    bool handleShortcut(ShortcutCommand command);
    void toggleTalkShortcut();

    void openMinibarFromMenu();
    void talkFromMenu();
    void lookAtScreenFromMenu();
    void openChatFromMenu();
    void quitFromMenu();

private:
    void showChatBarAtMouse();
    // Listening that the talk key started has moved on, or was refused after all.
    void voiceStateChanged();

    QPointer<AppModel> m_model;
    ShellActions m_actions;
    QList<QShortcut *> m_fallbacks;
    // Listening the talk key started may still be refused by the recognizer.
    bool m_watchingStart = false;
};

} // namespace tavro
