#pragma once

#include "views/components/TextStyle.h"
#include "views/components/ViewColor.h"

#include <QString>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace tavro {

class AdaptiveGridLayout;
class ElidingLabel;
class StyledButton;

// Small pieces the cards of the Agents and Tasks tabs share.
namespace agents {

// The spacing a row or stack gets when it names none.
inline constexpr int kDefaultSpacing = 8;

// " • ": a space, the bullet and a space, between the parts of a line.
QString bullet();

// A text in a style and colour, wrapping over at most `maximumLines` (0: as many as needed).
ElidingLabel *label(TextStyle style, std::optional<QFont::Weight> weight, ViewColor color, int maximumLines = 0,
                    QWidget *parent = nullptr);

// The width of the text's widest word in the font: what a label that wraps only between
// words needs at the least.
int widestWord(const QFont &font, const QString &text);

// A thin line across the card, in the separator colour.
QWidget *divider(QWidget *parent = nullptr);

// Box layouts without margins.
QHBoxLayout *row(int spacing = kDefaultSpacing);
QVBoxLayout *stack(int spacing);

// A borderless button that shows one symbol and no title.
StyledButton *symbolButton(const QString &symbol, QWidget *parent = nullptr);

// The tile grid of the Skills and Agent Swarm cards: columns 132 to 190 wide, 10 apart,
// rows 10 apart, at the leading edge.
AdaptiveGridLayout *tileGrid(QWidget *owner);

} // namespace agents
} // namespace tavro
