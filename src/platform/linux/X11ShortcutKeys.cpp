/*
 * Works out which command a key press stands for, which modifier sets a grab must cover, and
 * whether a press is new or a repeat.
 */
#include "platform/linux/X11ShortcutKeys.h"

namespace tavro::x11keys {

std::optional<ShortcutCommand> shortcutCommand(std::uint16_t state, std::uint8_t keycode)
{
    if ((state & (controlMask | altMask)) != (controlMask | altMask))
        return std::nullopt;
    for (const ShortcutKey &key : shortcutKeys) {
        if (key.keycode == keycode)
            return key.command;
    }
    return std::nullopt;
}

std::array<std::uint16_t, 16> grabModifierSets()
{
    constexpr std::array<std::uint16_t, 4> ignorable{shiftMask, lockMask, numLockMask, superMask};
    std::array<std::uint16_t, 16> sets{};
    // Each bit of subset picks one ignorable modifier: subset 5 (binary 0101) adds Shift and Num
    // Lock to Control and Alt.
    for (std::size_t subset = 0; subset < sets.size(); ++subset) {
        std::uint16_t mask = controlMask | altMask;
        for (std::size_t bit = 0; bit < ignorable.size(); ++bit) {
            if (subset & (std::size_t(1) << bit))
                mask |= ignorable[bit];
        }
        sets[subset] = mask;
    }
    return sets;
}

bool HeldKeys::press(std::uint8_t keycode, std::uint32_t time)
{
    Key &key = m_keys[keycode];
    // Unsigned subtraction survives the wrap of the server's clock. A press 2499 ms after the last
    // event of a held key is a repeat, one at 2500 is new.
    const bool repeat = (key.down && time - key.lastTime < lostReleaseMs) || (key.released && time == key.lastTime);
    key.down = true;
    key.released = false;
    key.lastTime = time;
    return !repeat;
}

void HeldKeys::release(std::uint8_t keycode, std::uint32_t time)
{
    Key &key = m_keys[keycode];
    key.down = false;
    key.released = true;
    key.lastTime = time;
}

} // namespace tavro::x11keys
