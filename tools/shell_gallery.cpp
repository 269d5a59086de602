// Draws the shell's icons for a look: the planet in every status colour and the assistant
// cursor, as single PNGs, as a sheet on dark and light backgrounds, and in real windows on
// the X server (scripts/shell-screenshots runs it under Xvfb, where no compositor runs).

#include "core/Clock.h"
#include "core/StoredJson.h"
#include "platform/linux/X11ShellWindows.h"
#include "views/shell/PlanetIcon.h"
#include "views/shell/SecondCursorView.h"
#include "views/shell/TavroIconView.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>

using namespace tavro;

namespace {

// The name ends up in the file name. The status and the conversation flag go together into
// planeticon::appearance(), and the last sample pairs a failed status with a conversation to show
// which of the two decides the look.
struct Sample {
    const char *name;
    AppStatus status;
    bool conversation;
};
const Sample samples[] = {
    {"idle-white", AppStatus::idle, false},
    {"listening-green", AppStatus::listening, false},
    {"thinking-yellow", AppStatus::thinking, false},
    {"waiting-orange", AppStatus::waitingForConfirmation, false},
    {"failed-red", AppStatus::failed, false},
    {"live-talk-green", AppStatus::failed, true},
};
// Seconds, used both for the stills and for the clock behind the real windows, so repeated runs
// draw the same moment of the animation.
constexpr double shotTime = 800'000'000.4;

// Draws one sample at time t on a transparent image. The image is sized in device pixels and then
// given the painter's ratio, so drawing goes on in logical units: at ratio 4 it has four times the
// pixels each way.
QImage icon(planeticon::Painter &painter, const Sample &s, double t)
{
    const qreal ratio = painter.devicePixelRatio();
    QImage image((planeticon::iconSize * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, planeticon::frameAt(planeticon::appearance(s.status, s.conversation), t, ratio));
    return image;
}

bool save(const QImage &image, const QString &path)
{
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// A failed save clears the result but does not stop the remaining pictures.
bool writeStills(const QDir &out)
{
    bool ok = true;
    planeticon::Painter single(1);
    for (const Sample &s : samples)
        ok &= save(icon(single, s, shotTime), out.filePath(QStringLiteral("planet-%1.png").arg(QLatin1String(s.name))));

    // One row per state; the columns a few moments apart; drawn at four times the size.
    constexpr int scale = 4, cell = 72 * scale + 16, columns = 4;
    planeticon::Painter sharp(scale);
    // A cell is 72 * 4 + 16 = 304 pixels, so eight columns and six rows make a sheet of 2432 by
    // 1824. The right half, from x = 1216, gets the light background.
    QImage sheet(cell * columns * 2, cell * int(std::size(samples)), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(40, 44, 52));
    QPainter p(&sheet);
    p.fillRect(QRect(cell * columns, 0, cell * columns, sheet.height()), QColor(236, 238, 242));
    for (int row = 0; row < int(std::size(samples)); ++row) {
        for (int column = 0; column < columns * 2; ++column) {
            // The modulo gives both halves the same moments: columns 1 and 5 both show shotTime +
            // 0.7, once on dark and once on light.
            QImage image = icon(sharp, samples[row], shotTime + (column % columns) * 0.7);
            image.setDevicePixelRatio(1); // shown four times as large
            // The offset of 8 is half of the 16 spare pixels in a cell, which leaves an equal
            // margin around a 288-pixel picture.
            p.drawImage(QPointF(column * cell + 8, row * cell + 8), image);
        }
    }
    p.end();
    ok &= save(sheet, out.filePath(QStringLiteral("planet-sheet.png")));

    QImage cursor = SecondCursorView::render(scale);
    // Without the reset, drawImage would shrink the glyph back to its logical size.
    cursor.setDevicePixelRatio(1);
    QImage backdrop(cursor.size() * 2, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor(236, 238, 242));
    QPainter c(&backdrop);
    c.fillRect(QRect(cursor.width(), 0, cursor.width(), cursor.height() * 2), QColor(40, 44, 52));
    c.drawImage(QPoint(0, 0), cursor);
    c.drawImage(QPoint(cursor.width(), 0), cursor);
    c.end();
    ok &= save(backdrop, out.filePath(QStringLiteral("cursor-glyph.png")));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!out.exists() && !QDir().mkpath(out.path()))
        return 1;
    bool ok = writeStills(out);

    // The real windows: a patterned backdrop, one icon per state and the cursor on top.
    QWidget backdrop(nullptr, Qt::FramelessWindowHint);
    backdrop.setGeometry(0, 0, 800, 400);
    QPalette palette;
    palette.setBrush(QPalette::Window, QBrush(QColor(90, 110, 140), Qt::Dense4Pattern));
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    // Shown before the icons and the cursor, so that they are stacked above it.
    backdrop.show();

    // Declared before the views that are built on it, so it is destroyed after them.
    ManualClock clock(json::dateFromSeconds(shotTime));
    X11ShellWindows shell;
    std::vector<std::unique_ptr<TavroIconView>> icons;
    int x = 20;
    for (const Sample &s : samples) {
        auto view = std::make_unique<TavroIconView>(clock);
        view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        view->setAttribute(Qt::WA_ShowWithoutActivating);
        view->setStatus(s.status, s.conversation);
        view->move(x, 40);
        // Asking for the id creates the native window; until then windowHandle() is null, and
        // makeFloating() needs it before the first show. The window flags are set earlier because
        // changing them later would hide or recreate the window.
        view->winId();
        shell.makeFloating(view->windowHandle());
        view->show();
        shell.applyShape(view->windowHandle(), planeticon::iconShape());
        // The vector keeps the windows alive until main returns, past the grab made inside
        // app.exec().
        icons.push_back(std::move(view));
        // Six icons at steps of 120 start at x = 20 to 620, within the 800-pixel backdrop.
        x += 120;
    }
    SecondCursorView cursor;
    cursor.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    cursor.setAttribute(Qt::WA_ShowWithoutActivating);
    cursor.move(60, 200);
    cursor.winId();
    shell.makeFloating(cursor.windowHandle());
    shell.setInputTransparent(cursor.windowHandle(), true);
    cursor.show();
    shell.applyShape(cursor.windowHandle(), SecondCursorView::glyphShape());

    // The delay gives the X server time to map the windows and the views time to paint. The grab
    // takes the whole primary screen, and its result reaches the exit code through ok, captured by
    // reference.
    QTimer::singleShot(800, &app, [&] {
        ok &= save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), out.filePath(QStringLiteral("on-screen.png")));
        app.quit();
    });
    app.exec();
    return ok ? 0 : 1;
}
