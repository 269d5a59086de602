#pragma once

#include <QIcon>
#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace tavro {

class ShellCommands;

// The tray item: the application's disc with the tooltip "Tavro Agent" and the shell's
// menu, whose entries' shortcuts (Ctrl and a letter) work while it is open. Where the
// desktop has no tray, the menu is not shown and the log says so.
class MenuBarItem final : public QObject {
    Q_OBJECT
public:
    explicit MenuBarItem(ShellCommands &commands, QObject *parent = nullptr);
    ~MenuBarItem() override;

    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    // Whether the item is on a tray.
    bool isShown() const;
    // What the tray shows.
    static QIcon icon();

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

} // namespace tavro
