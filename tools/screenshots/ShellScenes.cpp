// The shell's icons: the planet in every status colour, a sheet of its moments on dark and
// light, the assistant cursor, and both in real floating windows on the X server.

#include "Scenes.h"

#include "core/Clock.h"
#include "core/StoredJson.h"
#include "platform/linux/X11ShellWindows.h"
#include "views/shell/PlanetIcon.h"
#include "views/shell/SecondCursorView.h"
#include "views/shell/TavroIconView.h"
#include "windows/MenuBarItem.h"
#include "windows/ShellCommands.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavro::screens {
namespace {

struct Sample {
    QString name;
    AppStatus status;
    bool conversation;
};
const Sample samples[] = {
    {u"idle-white"_s, AppStatus::idle, false},
    {u"listening-green"_s, AppStatus::listening, false},
    {u"thinking-yellow"_s, AppStatus::thinking, false},
    {u"waiting-orange"_s, AppStatus::waitingForConfirmation, false},
    {u"failed-red"_s, AppStatus::failed, false},
    {u"live-talk-green"_s, AppStatus::failed, true},
};
constexpr double shotTime = 800'000'000.4;

QImage icon(planeticon::Painter &painter, const Sample &s, double t)
{
    const qreal ratio = painter.devicePixelRatio();
    QImage image((planeticon::iconSize * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, planeticon::frameAt(planeticon::appearance(s.status, s.conversation), t, ratio));
    return image;
}

// One row per state; the columns a few moments apart; drawn at four times the size.
QPixmap planetSheet()
{
    constexpr int scale = 4, cell = 72 * scale + 16, columns = 4;
    planeticon::Painter sharp(scale);
    QImage sheet(cell * columns * 2, cell * int(std::size(samples)), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(40, 44, 52));
    QPainter p(&sheet);
    p.fillRect(QRect(cell * columns, 0, cell * columns, sheet.height()), QColor(236, 238, 242));
    for (int row = 0; row < int(std::size(samples)); ++row) {
        for (int column = 0; column < columns * 2; ++column) {
            QImage image = icon(sharp, samples[row], shotTime + (column % columns) * 0.7);
            image.setDevicePixelRatio(1); // shown four times as large
            p.drawImage(QPointF(column * cell + 8, row * cell + 8), image);
        }
    }
    p.end();
    return QPixmap::fromImage(sheet);
}

QPixmap cursorGlyph()
{
    QImage cursor = SecondCursorView::render(4);
    cursor.setDevicePixelRatio(1);
    QImage backdrop(cursor.size() * 2, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor(236, 238, 242));
    QPainter c(&backdrop);
    c.fillRect(QRect(cursor.width(), 0, cursor.width(), cursor.height() * 2), QColor(40, 44, 52));
    c.drawImage(QPoint(0, 0), cursor);
    c.drawImage(QPoint(cursor.width(), 0), cursor);
    c.end();
    return QPixmap::fromImage(backdrop);
}

// The real windows over a patterned backdrop: one icon per state and the cursor on top.
// Without a compositor the server cuts them to their shapes.
QPixmap onScreen()
{
    QWidget backdrop(nullptr, Qt::FramelessWindowHint);
    backdrop.setGeometry(0, 0, 800, 400);
    QPalette palette;
    palette.setBrush(QPalette::Window, QBrush(QColor(90, 110, 140), Qt::Dense4Pattern));
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    backdrop.show();

    ManualClock clock(json::dateFromSeconds(shotTime));
    X11ShellWindows shell;
    std::vector<std::unique_ptr<TavroIconView>> icons;
    int x = 20;
    for (const Sample &s : samples) {
        auto view = std::make_unique<TavroIconView>(clock);
        view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        view->setAttribute(Qt::WA_ShowWithoutActivating);
        view->setStatus(s.status, s.conversation);
        view->move(backdrop.x() + x, backdrop.y() + 40);
        view->winId();
        shell.makeFloating(view->windowHandle());
        view->show();
        shell.applyShape(view->windowHandle(), planeticon::iconShape());
        icons.push_back(std::move(view));
        x += 120;
    }
    SecondCursorView cursor;
    cursor.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    cursor.setAttribute(Qt::WA_ShowWithoutActivating);
    cursor.move(backdrop.x() + 60, backdrop.y() + 200);
    cursor.winId();
    shell.makeFloating(cursor.windowHandle());
    shell.setInputTransparent(cursor.windowHandle(), true);
    cursor.show();
    shell.applyShape(cursor.windowHandle(), SecondCursorView::glyphShape());
    settle(800);
    return grabFromScreen(backdrop);
}

// The tray item at the sizes trays draw it, on a dark and on a light panel, four times
// as large.
QPixmap traySheet()
{
    constexpr int scale = 4;
    const QIcon icon = MenuBarItem::icon();
    const QColor panels[] = {QColor(0x33, 0x33, 0x33), QColor(0xf0, 0xf0, 0xf0)};
    const int sides[] = {16, 22, 24, 32};
    QImage sheet((16 + 22 + 24 + 32 + 5 * 8) * scale, 2 * (32 + 16) * scale, QImage::Format_RGB32);
    QPainter p(&sheet);
    for (int row = 0; row < 2; ++row) {
        p.fillRect(QRect(0, row * sheet.height() / 2, sheet.width(), sheet.height() / 2), panels[row]);
        int x = 8;
        for (const int side : sides) {
            QImage one(side, side, QImage::Format_RGB32);
            one.fill(panels[row]);
            QPainter q(&one);
            q.drawPixmap(0, 0, icon.pixmap(side, side));
            q.end();
            p.drawImage(QRect(x * scale, (row * 48 + 8) * scale, side * scale, side * scale), one);
            x += side + 8;
        }
    }
    p.end();
    return QPixmap::fromImage(sheet);
}

// The tray item on the window manager's own tray, and the tray around it.
QPixmap trayOnScreen()
{
    ShellCommands commands(nullptr, ShellActions{[] {}, [] {}, [] {}});
    MenuBarItem item(commands);
    if (!item.trayIcon())
        return {};
    settle(800);
    const QRect icon = item.trayIcon()->geometry();
    const QRect around = icon.adjusted(-160, -12, 60, 12).intersected(QGuiApplication::primaryScreen()->geometry());
    return QGuiApplication::primaryScreen()->grabWindow(0, around.x(), around.y(), around.width(), around.height());
}

// The tray's menu as it opens from the tray item, with the shortcuts it runs while open.
QPixmap trayMenu()
{
    ShellCommands commands(nullptr, ShellActions{[] {}, [] {}, [] {}});
    MenuBarItem item(commands);
    if (!item.trayIcon())
        return {};
    settle(800);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Opened where a click on the item at the screen's bottom right opens it.
    QMenu *menu = item.menu();
    const QSize size = menu->sizeHint();
    const QPoint at(screen.right() - size.width() - 40, screen.bottom() - size.height() - 40);
    menu->popup(at);
    settle(400);
    const QRect around = QRect(at, size).adjusted(-20, -20, 20, 20).intersected(screen);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, around.x(), around.y(), around.width(), around.height());
    menu->hide();
    return shot;
}

} // namespace

QList<Scene> shellScenes()
{
    QList<Scene> scenes;
    for (const Sample &s : samples) {
        scenes.append({u"planet-"_s + s.name, u"the planet icon, "_s + s.name, [s] {
                           planeticon::Painter single(1);
                           return QPixmap::fromImage(icon(single, s, shotTime));
                       }});
    }
    scenes.append({u"planet-sheet"_s, u"every planet state a few moments apart, on dark and on light"_s, planetSheet});
    scenes.append({u"cursor-glyph"_s, u"the assistant cursor on light and on dark"_s, cursorGlyph});
    scenes.append({u"shell-on-screen"_s, u"the planets and the cursor in real shaped windows"_s, onScreen});
    scenes.append({u"tray-icon-sheet"_s, u"the tray item at 16, 22, 24 and 32 pixels on a dark and a light panel"_s,
                   traySheet});
    scenes.append({u"tray-icon"_s, u"the tray item on the window manager's tray"_s, trayOnScreen});
    scenes.append({u"tray-menu"_s, u"the tray item's menu, open, with the shortcuts it runs"_s, trayMenu});
    return scenes;
}

} // namespace tavro::screens
