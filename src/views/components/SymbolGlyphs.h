#pragma once

#include <QColor>

class QPainter;

namespace tavro::glyphs {

// The shapes the drawn symbols are made of. Several symbols share one shape.
enum class Glyph {
    placeholder, accessibility, appDashed, arrowUp, arrowUpDown, arrowUpRight, bell, bellSlash, bolt, brain,
    bubbleFill, bubbles, calendar, chartBar, chartLine, checkCircleFill, checklist, circle, circleDotted,
    clipboard, clockCheck, code, compass, compose, cursor, desktop, document, documentSearch, documentText,
    download, envelope, exclamationCircle, expand, folder, forward, gauge, gear, globe, hand, handFill,
    history, keyboard, link, listBullet, listRect, lock, lockShield, magnifier, merge, mic, nodes, number,
    palette, paperclip, paperplane, paperplaneFill, path, pause, pauseCircle, pencil, people, person,
    phoneBubble, photo, photos, play, plus, powerCircle, powerCircleFill, refresh, scope, seal, server,
    shieldExclamation, shieldHalf, sliders, sparkles, sparklesSquare, speaker1, speaker2, stack,
    stethoscope, stop, stopCircle, sync, textBubble, textForward, trash, video, viewfinder,
    viewfinderText, warning, waveform, waveformMic, window, windowCursor, windowPlus, windows, wrench, xmark,
    xmarkCircle, xmarkCircleFill
};

// Paints the glyph on a 20 x 20 design grid; the caller scales the painter to its box.
// Cut-outs clear pixels, so paint into an image of its own.
void paint(QPainter &painter, Glyph glyph, const QColor &color, qreal strokeWidth);

} // namespace tavro::glyphs
