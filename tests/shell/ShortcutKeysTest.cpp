/*
 * Checks the logic behind the X11 shortcuts with made-up key events in place of a server: which
 * command a modifier state and keycode stand for, which modifier sets have to be grabbed, and
 * whether a press is new or a repeat. The first is lenient about extra modifiers, the second must
 * list them one by one, and the third keeps state between events.
 */
#include "platform/linux/X11ShortcutKeys.h"

#include <QList>
#include <QSet>

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::x11keys;

namespace {

// Keycodes name key positions, not letters, so a command stays on its key whatever the layout.
constexpr std::uint8_t keyL = 46, keyM = 58, keySpace = 65, keyK = 45, keyReturn = 36;
constexpr std::uint16_t controlAlt = controlMask | altMask;
constexpr std::uint16_t button1 = 1 << 8, group2 = 1 << 13, mod3 = 1 << 5, mod5 = 1 << 7;

TEST(ShortcutKeys, ControlAndAltWithAnyOtherModifiersPickTheCommandByKeyPosition)
{
    struct Case {
        const char *what;
        std::uint16_t state;
        std::uint8_t keycode;
        std::optional<ShortcutCommand> command;
    };
    // Control and Alt must both be set. Bits beyond them are ignored, even the button and layout
    // group bits that X puts in the same state word. 0x7fff sets the low 15 bits, Control and Alt
    // among them.
    const Case cases[] = {
        {"Control-Alt-L", controlAlt, keyL, ShortcutCommand::lookAtScreen},
        {"Control-Alt-M", controlAlt, keyM, ShortcutCommand::chatBarAtMouse},
        {"Control-Alt-Space", controlAlt, keySpace, ShortcutCommand::toggleTalk},
        {"with Shift", controlAlt | shiftMask, keyM, ShortcutCommand::chatBarAtMouse},
        {"with Super", controlAlt | superMask, keyM, ShortcutCommand::chatBarAtMouse},
        {"with Caps Lock and Num Lock", controlAlt | lockMask | numLockMask, keySpace, ShortcutCommand::toggleTalk},
        {"with a button held and another layout group", controlAlt | button1 | group2, keyL,
         ShortcutCommand::lookAtScreen},
        {"with every other modifier", 0x7fff, keyL, ShortcutCommand::lookAtScreen},
        {"Control alone", controlMask, keyM, std::nullopt},
        {"Alt alone", altMask, keyM, std::nullopt},
        {"Super and Alt", superMask | altMask, keyM, std::nullopt},
        {"Control and a third-level shift", controlMask | mod3 | mod5, keyM, std::nullopt},
        {"no modifier", 0, keySpace, std::nullopt},
        {"another key", controlAlt, keyK, std::nullopt},
        {"Return", controlAlt, keyReturn, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shortcutCommand(c.state, c.keycode), c.command) << c.what;
}

TEST(ShortcutKeys, GrabsCoverEverySetOfTheIgnorableModifiers)
{
    // An X key grab matches one exact modifier set, so Caps Lock alone would defeat a grab for
    // plain Control-Alt. Four modifiers to ignore give 2^4 = 16 sets.
    const auto sets = grabModifierSets();
    const QSet<std::uint16_t> distinct(sets.begin(), sets.end());
    EXPECT_EQ(distinct.size(), 16);
    constexpr std::uint16_t ignorable = shiftMask | lockMask | numLockMask | superMask;
    for (std::uint16_t mask : sets) {
        EXPECT_EQ(mask & controlAlt, controlAlt);
        EXPECT_EQ(mask & ~(controlAlt | ignorable), 0);
    }
    EXPECT_TRUE(distinct.contains(controlAlt));
    EXPECT_TRUE(distinct.contains(controlAlt | ignorable));
}

TEST(ShortcutKeys, HeldKeyCountsOnceWhicheverWayTheServerRepeats)
{
    struct Event {
        bool press;
        std::uint32_t time;
    };
    struct Case {
        const char *what;
        QList<Event> events;
        int newPresses;
    };
    // A press is a repeat when it carries the time of the last release, or when the key was not
    // released and the previous press is recent: 500 ms later is a repeat, 8000 ms later is new.
    // Times are 32-bit and wrap, so 0xFFFFFF00 to 0x10 is a gap of 0x110 = 272 ms and still a
    // repeat, while the press at 0x400 follows a release at 0x20 and is new.
    const Case cases[] = {
        {"one press", {{true, 1000}, {false, 1080}}, 1},
        {"repeats as presses only", {{true, 1000}, {true, 1500}, {true, 1530}, {true, 1560}, {false, 1570}}, 1},
        {"repeats as release and press with one time stamp",
         {{true, 1000}, {false, 1500}, {true, 1500}, {false, 1530}, {true, 1530}, {false, 1600}}, 1},
        {"two separate presses", {{true, 1000}, {false, 1080}, {true, 1300}, {false, 1380}}, 2},
        {"pressed again a millisecond after release", {{true, 1000}, {false, 1080}, {true, 1081}}, 2},
        // A release that went elsewhere must not leave the key dead for good.
        {"release lost, pressed again much later", {{true, 1000}, {true, 9000}}, 2},
        {"time stamps wrap around", {{true, 0xFFFFFF00u}, {true, 0x00000010u}, {false, 0x20u}, {true, 0x400u}}, 2},
    };
    for (const Case &c : cases) {
        HeldKeys held;
        int newPresses = 0;
        for (const Event &e : c.events) {
            if (e.press)
                newPresses += held.press(keySpace, e.time) ? 1 : 0;
            else
                held.release(keySpace, e.time);
        }
        EXPECT_EQ(newPresses, c.newPresses) << c.what;
    }
}

TEST(ShortcutKeys, KeysAreHeldApart)
{
    HeldKeys held;
    EXPECT_TRUE(held.press(keyM, 1000));
    EXPECT_TRUE(held.press(keySpace, 1010));
    EXPECT_FALSE(held.press(keyM, 1500));
    held.release(keySpace, 1600);
    EXPECT_FALSE(held.press(keyM, 1600)); // M's repeat, although Space was released at that time
}

} // namespace
