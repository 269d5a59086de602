#pragma once

#include "views/components/ViewColor.h"
#include "views/chatbar/ChatBarSymbolButton.h"

namespace tavro {

// A round 32-point button of the command bar. Active: a white symbol on a disc of its tint;
// otherwise the symbol in its tint on a faint disc. Never disabled.
class MiniBarIconButton final : public ChatBarSymbolButton {
    Q_OBJECT
public:
    MiniBarIconButton(QString systemImage, bool isActive, QColor tint, QString help, QWidget *parent = nullptr);

    // Changes only what differs, so a refresh with the same values repaints nothing.
    void set(const QString &systemImage, bool isActive, const QColor &tint, const QString &help);
    bool isActive() const { return m_isActive; }

private:
    static Look lookFor(const QString &systemImage, bool isActive, const QColor &tint);

    bool m_isActive;
};

} // namespace tavro
