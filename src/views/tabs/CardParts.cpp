/*
 * Builds the small widgets and layouts that cards are put together from, with their spacing,
 * margins and grid sizes set in one place. row() and stack() give back layouts without a parent,
 * so the caller has to install them on a widget or nest them in another layout.
 */
#include "views/tabs/CardParts.h"

#include "views/components/AdaptiveGridLayout.h"
#include "views/components/Divider.h"
#include "views/components/ElidingLabel.h"
#include "views/components/StyledButton.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace tavro::agents {

QString bullet() { return QStringLiteral(" \u2022 "); }

ElidingLabel *label(TextStyle style, std::optional<QFont::Weight> weight, ViewColor color, int maximumLines,
                    QWidget *parent)
{
    auto *label = new ElidingLabel(parent);
    label->setTextStyle(style, weight);
    label->setTextColor(color);
    label->setMaximumLines(maximumLines);
    return label;
}

// Splits at runs of white space and measures each word alone. The result is rounded up, so a
// widest word of 41.2 gives 42 and still fits; text without words gives 0.
int widestWord(const QFont &font, const QString &text)
{
    const QFontMetricsF fm(font);
    qreal widest = 0;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    return int(std::ceil(widest));
}

QWidget *divider(QWidget *parent) { return new Divider(1.0, parent); }

QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    // Without this the style's own margins would apply once the layout is installed on a widget.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout *stack(int spacing)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

StyledButton *symbolButton(const QString &symbol, QWidget *parent)
{
    return new StyledButton(QString(), symbol, ButtonStyle::borderless, parent);
}

AdaptiveGridLayout *tileGrid(QWidget *owner)
{
    auto *grid = new AdaptiveGridLayout(132, 190, 10, 10, owner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setGridAlignment(Qt::AlignLeading);
    return grid;
}

} // namespace tavro::agents
