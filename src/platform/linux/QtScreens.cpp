/*
 * Answers where the pointer is and which screens exist, asking Qt or the X display anew on each
 * call and keeping no copy. Both answers are converted against the primary screen's geometry, so
 * they share one coordinate space.
 */
#include "platform/linux/QtScreens.h"

#include "core/ScreenPoints.h"
#include "platform/linux/X11Display.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace tavro {

namespace {

QRectF mainScreenGeometry()
{
    const QScreen *main = QGuiApplication::primaryScreen();
    return main ? QRectF(main->geometry()) : QRectF();
}

// X's pixels are Qt's coordinates only where no screen is scaled.
bool unscaled()
{
    const QList<QScreen *> all = QGuiApplication::screens();
    // all_of is true for an empty list, so having no screens must be ruled out first.
    return !all.isEmpty() && std::ranges::all_of(all, [](const QScreen *s) { return s->devicePixelRatio() == 1; });
}

} // namespace

QtScreens::QtScreens(std::shared_ptr<const X11Display> display)
    : m_display(std::move(display))
{
}

QtScreens::~QtScreens() = default;

QPointF QtScreens::mouseLocation() const
{
    QPoint position;
    // With a screen at ratio 2, or when the X display gives no position, QCursor answers instead.
    if (const auto pointer = m_display && unscaled() ? m_display->pointer() : std::nullopt)
        position = *pointer;
    else
        position = QCursor::pos();
    return screenpoints::fromQt(QPointF(position), mainScreenGeometry());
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
    // The primary screen comes first; the loop then skips it so it isn't listed twice.
    add(primary);
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            add(screen);
    }
    return result;
}

} // namespace tavro
