/*
 * Gives the window, the sidebar and the screen factory one set of tab identifiers, with a title
 * and a symbol for each.
 */
#pragma once

#include "core/EnumText.h"

#include <QString>

namespace tavro {

// The main window's tabs, in sidebar order; the text is the tab's title.
enum class PanelTab { chat, tasks, agents, memory, settings, safety, logs };

// The titles stand in the order of the enumerators: memory, the fourth, goes with the fourth text.
// A new tab needs its text at the same position and the array size raised.
template <>
struct EnumTexts<PanelTab> {
    static constexpr std::array<std::u16string_view, 7> texts{u"Chat",     u"Tasks",  u"Agents", u"Memory",
                                                              u"Settings", u"Safety", u"Logs"};
};

inline size_t qHash(PanelTab t, size_t seed = 0) { return enumTextHash(t, seed); }

// The symbol of a tab's sidebar button.
inline QString panelTabSymbol(PanelTab tab)
{
    // Without a default case, compilers can warn when a new tab has no symbol.
    switch (tab) {
    case PanelTab::chat:
        return QStringLiteral("message.fill");
    case PanelTab::tasks:
        return QStringLiteral("checklist");
    case PanelTab::agents:
        return QStringLiteral("sparkles.square.filled.on.square");
    case PanelTab::memory:
        return QStringLiteral("brain.head.profile");
    case PanelTab::settings:
        return QStringLiteral("slider.horizontal.3");
    case PanelTab::safety:
        return QStringLiteral("hand.raised.fill");
    case PanelTab::logs:
        return QStringLiteral("list.clipboard");
    }
    // Reached only by a value outside the enumerators; gives a null string.
    return {};
}

} // namespace tavro
