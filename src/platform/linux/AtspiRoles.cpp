/*
 * Translates an accessibility role name in two stages: a fixed table is searched first, and a name
 * it lacks is rebuilt by dropping its separators and raising the first letter of each word. The
 * table is built once, on the first call, and no other state is kept between calls.
 */
#include "platform/linux/AtspiRoles.h"

#include <array>
#include <utility>

namespace tavro {

QString roleForAtspiRoleName(QStringView atspiRoleName)
{
    // The one table of role names: buttons, fields, links, boxes, menu items and tabs as
    // the service's usefulness test knows them; containers and text for what they are.
    static const std::array<std::pair<QStringView, QStringView>, 42> table{{
        {u"push button", u"Button"},
        {u"button", u"Button"},
        {u"push button menu", u"MenuButton"},
        {u"toggle button", u"ToggleButton"},
        {u"entry", u"TextField"},
        {u"text", u"TextField"},
        {u"password text", u"SecureTextField"},
        {u"spin button", u"TextField"},
        {u"link", u"Link"},
        {u"check box", u"CheckBox"},
        {u"radio button", u"RadioButton"},
        {u"menu item", u"MenuItem"},
        {u"check menu item", u"MenuItem"},
        {u"radio menu item", u"MenuItem"},
        {u"tearoff menu item", u"MenuItem"},
        {u"menu", u"Menu"},
        {u"menu bar", u"MenuBar"},
        {u"popup menu", u"Menu"},
        {u"page tab", u"Tab"},
        {u"page tab list", u"TabGroup"},
        {u"combo box", u"PopUpButton"},
        {u"label", u"StaticText"},
        {u"static", u"StaticText"},
        {u"caption", u"StaticText"},
        {u"paragraph", u"StaticText"},
        {u"heading", u"Heading"},
        {u"application", u"Application"},
        {u"frame", u"Window"},
        {u"window", u"Window"},
        {u"dialog", u"Window"},
        {u"filler", u"Group"},
        {u"panel", u"Group"},
        {u"section", u"Group"},
        {u"grouping", u"Group"},
        {u"tool bar", u"Toolbar"},
        {u"scroll pane", u"ScrollArea"},
        {u"list", u"List"},
        {u"list box", u"List"},
        {u"image", u"Image"},
        {u"icon", u"Image"},
        {u"document web", u"WebArea"},
        {u"progress bar", u"ProgressIndicator"},
    }};
    // Both cases must leave before the fallback below, which would turn "invalid" into a role
    // called "Invalid".
    if (atspiRoleName.isEmpty() || atspiRoleName == u"invalid")
        return {};
    // The match is exact, letter case included: "Push Button" misses its row and comes out of the
    // fallback as "PushButton", not "Button".
    for (const auto &[from, to] : table) {
        if (from == atspiRoleName)
            return to.toString();
    }
    QString joined;
    // Starts true so that the first letter is raised too. A run of separators counts as one, and
    // other letters keep their case: "date_editor" gives "DateEditor".
    bool upper = true;
    for (const QChar c : atspiRoleName) {
        if (c == u' ' || c == u'-' || c == u'_') {
            upper = true;
            continue;
        }
        joined += upper ? c.toUpper() : c;
        upper = false;
    }
    return joined;
}

} // namespace tavro
