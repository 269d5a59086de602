#include "windows/MenuBarItem.h"

#include "views/components/Symbols.h"
#include "windows/ShellCommands.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>

namespace {
Q_LOGGING_CATEGORY(lcTray, "tavro.shell")

// The globe emoji where a font has it, else the drawn globe symbol.
QIcon globeIcon()
{
    const QString globe = QStringLiteral("\U0001F310");
    QFont font;
    font.setPixelSize(52);
    if (QFontMetrics(font).inFontUcs4(0x1F310)) {
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setFont(font);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, globe);
        painter.end();
        return QIcon(pixmap);
    }
    return tavro::symbolIcon(QStringLiteral("globe"), QGuiApplication::palette().color(QPalette::WindowText));
}

} // namespace

namespace tavro {

MenuBarItem::MenuBarItem(ShellCommands &commands, QObject *parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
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
    m_tray = std::make_unique<QSystemTrayIcon>(globeIcon());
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

bool MenuBarItem::isShown() const { return m_tray && m_tray->isVisible(); }

} // namespace tavro
