#pragma once

#include <QPointF>
#include <QString>

#include <optional>

namespace tavro {

// Synthetic input posted system-wide, as if from the hardware. Every call posts the
// press before the release and returns false, having posted nothing, when its events
// cannot be made.
class InputEvents {
public:
    virtual ~InputEvents() = default;

    // Key codes are positions on the US keyboard layout.
    enum class KeyCode : int {
        a = 0,
        s = 1,
        c = 8,
        v = 9,
        w = 13,
        r = 15,
        l = 37,
        returnKey = 36,
        tab = 48,
        escape = 53,
    };

    // A left-button click at a point in screen coordinates (origin top left).
    virtual bool postLeftClick(QPointF point) = 0;
    // A key, with the Command modifier held or with none.
    virtual bool postKey(KeyCode key, bool command) = 0;
    // One user-perceived character, typed as itself whatever the keyboard layout.
    virtual bool postCharacter(const QString &character) = 0;
    // A vertical scroll by whole lines at the pointer; positive scrolls up.
    virtual bool postScrollLines(int lines) = 0;
    // Moves the pointer to a point in screen coordinates (origin top left), pressing nothing.
    virtual bool movePointer(QPointF to) = 0;
    // Where the pointer is, in screen coordinates (origin top left); no value when unknown.
    virtual std::optional<QPointF> pointerPosition() = 0;
};

} // namespace tavro
