#include "windows/MenuBarItem.h"

#include "views/components/TavroMiniIcon.h"
#include "windows/ShellCommands.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace {
Q_LOGGING_CATEGORY(lcTray, "tavro.shell")

// The toolkit runs an entry's shortcut only where the entry sits in a window's menu bar,
// and a tray's menu is a popup of its own that holds the keyboard while it is open: so the
// menu runs the shortcuts it shows itself.
class TrayMenu final : public QMenu {
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const QKeySequence pressed(event->keyCombination());
        for (QAction *action : actions()) {
            if (!action->isSeparator() && action->isEnabled() && action->isVisible() && action->shortcut() == pressed) {
                event->accept();
                // Closed first, as a click on the entry closes it.
                hide();
                action->trigger();
                return;
            }
        }
        QMenu::keyPressEvent(event);
    }
};
} // namespace

namespace tavro {

MenuBarItem::MenuBarItem(ShellCommands &commands, QObject *parent)
    : QObject(parent)
    , m_menu(std::make_unique<TrayMenu>())
{
    const auto add = [&](const QString &title, Qt::Key key, void (ShellCommands::*action)()) {
        QAction *entry = m_menu->addAction(title);
        entry->setShortcut(QKeySequence(Qt::CTRL | key));
        connect(entry, &QAction::triggered, &commands, action);
    };
    add(QStringLiteral("Open Minibar"), Qt::Key_M, &ShellCommands::openMinibarFromMenu);
    add(QStringLiteral("Start Listening"), Qt::Key_T, &ShellCommands::talkFromMenu);
    add(QStringLiteral("Look at Screen"), Qt::Key_L, &ShellCommands::lookAtScreenFromMenu);
    add(QStringLiteral("Open Chat"), Qt::Key_O, &ShellCommands::openChatFromMenu);
    m_menu->addSeparator();
    add(QStringLiteral("Quit Tavro Agent"), Qt::Key_Q, &ShellCommands::quitFromMenu);

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCWarning(lcTray) << "the desktop has no system tray: the tray menu is not shown";
        return;
    }
    m_tray = std::make_unique<QSystemTrayIcon>(icon());
    m_tray->setToolTip(QStringLiteral("Tavro Agent"));
    m_tray->setContextMenu(m_menu.get());
    // A plain click opens the menu too, as the right button does.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    m_tray->show();
}

MenuBarItem::~MenuBarItem() = default;

QIcon MenuBarItem::icon()
{
    // The application's disc in full colour at the sizes trays ask for: a glyph in the
    // panel's text colour is lost on a panel of nearly that colour, a light or dark theme
    // the program cannot see.
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        TavroMiniIcon::paint(painter, QPointF(0, 0), side);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

bool MenuBarItem::isShown() const { return m_tray && m_tray->isVisible(); }

} // namespace tavro
