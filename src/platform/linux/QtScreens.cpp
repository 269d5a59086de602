#include "platform/linux/QtScreens.h"

#include "core/ScreenPoints.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tavro {

namespace {

QRectF mainScreenGeometry()
{
    const QScreen *main = QGuiApplication::primaryScreen();
    return main ? QRectF(main->geometry()) : QRectF();
}

} // namespace

QPointF QtScreens::mouseLocation() const
{
    return screenpoints::fromQt(QPointF(QCursor::pos()), mainScreenGeometry());
}

QList<Screens::Screen> QtScreens::screens() const
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    const QRectF main = mainScreenGeometry();
    QList<Screen> result;
    const auto add = [&](const QScreen *screen) {
        result.append({screenpoints::fromQt(QRectF(screen->geometry()), main),
                       screenpoints::fromQt(QRectF(screen->availableGeometry()), main)});
    };
    add(primary);
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            add(screen);
    }
    return result;
}

} // namespace tavro
