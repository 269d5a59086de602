/*
 * Turns an icon name, an active flag and a tint into the Look that the base class draws. The
 * constructor and set() both go through lookFor, so a button colours its two states by the same
 * rule from creation onwards.
 */
#include "views/chatbar/ChatBarIconButton.h"

namespace tavro {

MiniBarIconButton::MiniBarIconButton(QString systemImage, bool isActive, QColor tint, QString help, QWidget *parent)
    : ChatBarSymbolButton(32, lookFor(systemImage, isActive, tint), parent)
    , m_isActive(isActive)
{
    setToolTip(help);
    setAccessibleName(help);
}

ChatBarSymbolButton::Look MiniBarIconButton::lookFor(const QString &systemImage, bool isActive, const QColor &tint)
{
    if (isActive)
        return {systemImage, 15, QFont::DemiBold, namedColor(NamedColor::white), tint};
    return {systemImage, 15, QFont::DemiBold, tint, namedColor(NamedColor::black, 0.055)};
}

void MiniBarIconButton::set(const QString &systemImage, bool isActive, const QColor &tint, const QString &help)
{
    m_isActive = isActive;
    setLook(lookFor(systemImage, isActive, tint));
    // set() writes tooltip and accessible name together, so comparing the tooltip covers both.
    if (toolTip() != help) {
        setToolTip(help);
        setAccessibleName(help);
    }
}

} // namespace tavro
