#pragma once

#include "core/ScreenPoints.h"

#include <QGuiApplication>
#include <QRectF>
#include <QScreen>

namespace tavro::shellgeometry {

// The main screen in Qt's coordinates: where screen points have their origin.
inline QRectF mainScreen()
{
    const QScreen *main = QGuiApplication::primaryScreen();
    return main ? QRectF(main->geometry()) : QRectF();
}

// Where a window whose frame is `frame` in screen points goes in Qt's coordinates.
inline QPoint qtTopLeft(const QRectF &frame)
{
    return screenpoints::toQt(frame, mainScreen()).topLeft().toPoint();
}

} // namespace tavro::shellgeometry
