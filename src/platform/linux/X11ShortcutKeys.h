#pragma once

#include "platform/GlobalShortcuts.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tavro::x11keys {

// Core X modifier bits of a key event's state.
inline constexpr std::uint16_t shiftMask = 1 << 0;
inline constexpr std::uint16_t lockMask = 1 << 1;    // Caps Lock
inline constexpr std::uint16_t controlMask = 1 << 2;
inline constexpr std::uint16_t altMask = 1 << 3;     // Mod1: Alt
inline constexpr std::uint16_t numLockMask = 1 << 4; // Mod2
inline constexpr std::uint16_t superMask = 1 << 6;   // Mod4

// X key codes name key positions (evdev code + 8), so a shortcut stays on the same key
// under any layout: these are the L, M and Space positions of a US keyboard.
struct ShortcutKey {
    std::uint8_t keycode;
    ShortcutCommand command;
};
inline constexpr std::array<ShortcutKey, 3> shortcutKeys{{
    {46, ShortcutCommand::lookAtScreen},
    {58, ShortcutCommand::chatBarAtMouse},
    {65, ShortcutCommand::toggleTalk},
}};

// The command of a key press: Control and Alt must both be held; every other modifier
// (and the pointer-button and layout-group bits) is ignored.
std::optional<ShortcutCommand> shortcutCommand(std::uint16_t state, std::uint8_t keycode);

// A passive grab matches only its exact modifier set, so each combination is grabbed once
// per set of the modifiers a press may carry besides Control and Alt.
std::array<std::uint16_t, 16> grabModifierSets();

// Tells a key's first press from the repeats the server sends while it stays held. With
// detectable repeat a held key sends only presses; without, each repeat is a release and a
// press with the same time stamp.
class HeldKeys {
public:
    // True for a new press, false for a repeat.
    bool press(std::uint8_t keycode, std::uint32_t time);
    void release(std::uint8_t keycode, std::uint32_t time);

    // A press this long after the key's last event is new even when no release came: a
    // release that went to another client's grab must not leave the key dead. Longer than
    // any repeat delay the desktop settings offer.
    static constexpr std::uint32_t lostReleaseMs = 2500;

private:
    struct Key {
        bool down = false;
        bool released = false;
        std::uint32_t lastTime = 0;
    };
    std::array<Key, 256> m_keys{};
};

} // namespace tavro::x11keys
