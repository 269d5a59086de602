#pragma once

#include "core/EnumText.h"

#include <QList>
#include <QObject>

namespace tavro {

// The assistant's three system-wide key combinations, each held with Ctrl and Alt and
// told apart by key position, whatever the keyboard layout.
enum class ShortcutCommand { lookAtScreen, chatBarAtMouse, toggleTalk };

// Each command's combination as the status line names it.
template <>
struct EnumTexts<ShortcutCommand> {
    static constexpr std::array<std::u16string_view, 3> texts{u"Ctrl+Alt+L", u"Ctrl+Alt+M",
                                                              u"Ctrl+Alt+Space"};
};

// Whether one combination is ours after install().
enum class ShortcutAvailability { ready, heldByAnotherProgram, failed };

struct ShortcutGrab {
    ShortcutCommand command = ShortcutCommand::lookAtScreen;
    ShortcutAvailability availability = ShortcutAvailability::failed;
    bool operator==(const ShortcutGrab &) const = default;
};

// Takes exactly the three combinations from the whole desktop; no other keystroke is
// observed. Runs on the GUI thread.
class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes every combination it can, in command order, and says for each whether it is
    // ours. A combination that is only partly available is given back whole.
    virtual QList<ShortcutGrab> install() = 0;
    // Gives every combination back.
    virtual void remove() = 0;

signals:
    // Once per press of a combination that is ours; the repeats of a held key do not count.
    void activated(tavro::ShortcutCommand command);
};

} // namespace tavro
