// Pictures of every window and view in its main states, one PNG per scene, for a look by
// eye. scripts/screenshots runs it under a private X server:
//   tavro_screenshots --list
//   tavro_screenshots OUTPUT_DIR [SCENE...]     (no scene: all of them)

#include "Scenes.h"

#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace tavro::screens {

// Runs the event loop for at least ms milliseconds, so timers and animations advance, then drains
// what is still pending. With ms at 0 or below only the draining happens.
void settle(int ms)
{
    if (ms > 0) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Handling one event can post others, such as a layout that asks for a repaint, so several
    // passes are made. The fixed count ends even when a running animation keeps posting.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QPixmap grabFromScreen(QWidget &window)
{
    // The frame geometry takes in the window manager's border and title bar. Window 0 is the whole
    // screen, so the picture also holds whatever lies over that rectangle.
    const QRect frame = window.frameGeometry();
    return window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

} // namespace tavro::screens

int main(int argc, char **argv)
{
    using namespace tavro::screens;
    QList<Scene> scenes;
    // These functions run before QApplication exists, so they may only describe scenes. Widgets
    // and pixmaps have to wait until draw() is called.
    for (auto list : {componentScenes, shellScenes, chatBarScenes, mainWindowScenes, tabScenes})
        scenes += list();
    // Listing needs no display.
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        for (const Scene &scene : scenes)
            std::printf("%-36s %s\n", qPrintable(scene.name), qPrintable(scene.description));
        return 0;
    }

    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: %s --list | OUTPUT_DIR [SCENE...]\n", argv[0]);
        return 2;
    }
    const QDir out(args.first());
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out.path()));
        return 1;
    }
    // Names are checked before the first drawing, so a mistyped one ends the run with 2 and no
    // pictures.
    QStringList wanted = args.mid(1);
    for (const QString &name : std::as_const(wanted)) {
        if (std::ranges::none_of(scenes, [&](const Scene &s) { return s.name == name; })) {
            std::fprintf(stderr, "no scene %s (--list names them)\n", qPrintable(name));
            return 2;
        }
    }

    bool ok = true;
    for (const Scene &scene : std::as_const(scenes)) {
        if (!wanted.isEmpty() && !wanted.contains(scene.name))
            continue;
        // A scene that fails is reported and skipped; the rest are still drawn, and the exit code
        // becomes 1.
        const QPixmap picture = scene.draw();
        const QString path = out.filePath(scene.name + u".png"_s);
        if (picture.isNull() || !picture.save(path)) {
            std::fprintf(stderr, "could not draw or save %s\n", qPrintable(path));
            ok = false;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return ok ? 0 : 1;
}
