#pragma once

// What a window shows on the screen, as against what a fresh paint of it gives: stale
// pixels live in the window's backing store, and only a grab of the screen sees them
// (QWidget::grab paints everything anew).
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace tavro::test {

// The paint passes the event loop owes are done, and handed to the screen.
inline void paintPending()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// What the screen shows of `area` (in `widget`'s coordinates).
inline QImage onScreen(QWidget &widget, QRect area)
{
    QWidget *window = widget.window();
    const QRect inWindow(widget.mapTo(window, area.topLeft()), area.size());
    return window->screen()->grabWindow(window->winId(), inWindow.x(), inWindow.y(), inWindow.width(),
                                        inWindow.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
inline QImage onScreen(QWidget &widget) { return onScreen(widget, widget.rect()); }

// The same area painted afresh, on the window's own background.
inline QImage paintedAfresh(QWidget &widget, QRect area)
{
    QWidget *window = widget.window();
    const QRect inWindow(widget.mapTo(window, area.topLeft()), area.size());
    return window->grab(inWindow).toImage().convertToFormat(QImage::Format_RGB32);
}

// A dark palette beside the light default: what shows on the screen must hold in both.
inline QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x28));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x33, 0x33, 0x38));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    return dark;
}

// Where two pictures of one size differ by more than rounding: the first such pixel and
// how many, empty when they agree.
inline std::string pictureDifference(const QImage &shown, const QImage &expected)
{
    if (shown.size() != expected.size())
        return "sizes differ";
    const QImage a = shown.convertToFormat(QImage::Format_RGB32), b = expected.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x])
                continue;
            const int off = std::abs(qRed(rowA[x]) - qRed(rowB[x])) + std::abs(qGreen(rowA[x]) - qGreen(rowB[x])) +
                            std::abs(qBlue(rowA[x]) - qBlue(rowB[x]));
            if (off > 6 && count++ == 0)
                first = {x, y};
        }
    }
    if (count == 0)
        return {};
    return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first.x()) + ", " +
           std::to_string(first.y()) + "): " + shown.pixelColor(first).name().toStdString() + " shown, " +
           expected.pixelColor(first).name().toStdString() + " expected";
}

} // namespace tavro::test
