#pragma once

#include "platform/InputEvents.h"
#include "platform/linux/X11Display.h"

#include <QList>
#include <QTimer>

#include <memory>

namespace tavro {

// Synthetic input through the XTEST extension, on a connection of its own. The Command
// modifier is Control here; a wheel click scrolls about three lines. A character that no
// key produces is typed on a spare key code mapped to it for the moment and restored
// shortly after typing stops.
class XTestInputEvents final : public InputEvents {
public:
    explicit XTestInputEvents(std::shared_ptr<X11Display> display);
    ~XTestInputEvents() override;

    // Whether the X server answers and has XTEST.
    bool isAvailable() const { return m_available; }

    bool postLeftClick(QPointF point) override;
    bool postKey(KeyCode key, bool command) override;
    bool postCharacter(const QString &character) override;
    bool postScrollLines(int lines) override;
    bool movePointer(QPointF to) override;
    std::optional<QPointF> pointerPosition() override;

    // How long a borrowed key code keeps its character after the last use; the receiving
    // application reads the keyboard map when it handles the key, which may be later.
    static constexpr int restoreDelayMs = 500;

private:
    bool tapKeysym(unsigned long keysym);
    // Presses and releases a key, inside a press of the modifier key when one is given.
    bool tapKeycode(unsigned int keycode, unsigned long modifierKeysym);
    bool clickButton(unsigned int button, int times);
    void restoreBorrowedKeys();
    void drainEvents();

    std::shared_ptr<X11Display> m_display;
    bool m_available = false;
    QList<unsigned int> m_borrowed; // spare key codes currently mapped by us
    int m_nextSpare = 0;
    QTimer m_restoreTimer;
};

} // namespace tavro
