/*
 * Lays items out in equal columns whose number follows from the width. arrange() does both the
 * measuring for heightForWidth() and the placing for setGeometry(), so the height reported and the
 * height used come from the same sums. Adding or taking an item, or changing the alignment,
 * invalidates the layout so that Qt asks again.
 */
#include "views/components/AdaptiveGridLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace tavro {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, std::optional<int> maximumColumnWidth,
                                       int columnSpacing, int rowSpacing, QWidget *parent)
    : QLayout(parent), m_minimum(std::max(1, minimumColumnWidth)), m_maximum(maximumColumnWidth),
      m_columnSpacing(columnSpacing), m_rowSpacing(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    // takeAt() hands over ownership and returns null once the list is empty, which ends the loop.
    // Deleting a layout item leaves its widget to the widget's parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::setGridAlignment(Qt::Alignment alignment)
{
    m_gridAlignment = alignment;
    invalidate();
}

int AdaptiveGridLayout::columnCount(int width) const
{
    // n columns need n * minimum + (n - 1) * spacing, so one spacing is added to both sides before
    // dividing. With width 500, minimum 150 and spacing 10, 510 / 160 gives 3. A width too small
    // for one column still yields 1, which also keeps columnWidth() from dividing by zero.
    return std::max(1, (width + m_columnSpacing) / (m_minimum + m_columnSpacing));
}

int AdaptiveGridLayout::columnWidth(int width) const
{
    const int n = columnCount(width);
    // Continuing with 500 and 3 columns: (500 - 20) / 3 = 160 each. Pixels lost in the division
    // stay unused at the end of the row.
    int w = (width - (n - 1) * m_columnSpacing) / n;
    if (m_maximum)
        w = std::min(w, *m_maximum);
    return std::max(0, w);
}

void AdaptiveGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *AdaptiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int AdaptiveGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize AdaptiveGridLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int w = m_minimum + m.left() + m.right();
    // At this width exactly one column fits, so the hint is as tall as all the items stacked.
    return {w, heightForWidth(w)};
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    // The height depends on the width, so it is left to heightForWidth().
    return {m_minimum + m.left() + m.right(), 0};
}

void AdaptiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Places the visible items (or only measures) and returns the height used, margins included.
int AdaptiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int columns = columnCount(area.width());
    const int colWidth = columnWidth(area.width());
    const int used = columns * colWidth + (columns - 1) * m_columnSpacing;
    int left = area.left();
    // Room is left over mainly when the maximum caps the columns: four of 110 with spacing 10 use
    // 470 of 500, which moves the start by 15.
    if (m_gridAlignment & Qt::AlignHCenter)
        left += std::max(0, (area.width() - used) / 2);
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;

    QList<QLayoutItem *> visible;
    // Hidden widgets count as empty and take no cell, so later items close the gap.
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            visible.append(item);

    int y = area.top();
    for (qsizetype start = 0; start < visible.size(); start += columns) {
        const qsizetype end = std::min<qsizetype>(start + columns, visible.size());
        int rowHeight = 0;
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem *item = visible[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(colWidth) : item->sizeHint().height();
            rowHeight = std::max({rowHeight, h, item->minimumSize().height()});
        }
        if (apply) {
            for (qsizetype i = start; i < end; ++i) {
                QLayoutItem *item = visible[i];
                const int h = item->hasHeightForWidth() ? item->heightForWidth(colWidth) : item->sizeHint().height();
                int x = left + int(i - start) * (colWidth + m_columnSpacing);
                // Mirrors the column within the area. QRect::right() is left + width - 1, hence
                // the + 1: in an area from 0 to 499, the first column of 160 starts at 340 and
                // ends at 499.
                if (rtl)
                    x = area.left() + area.right() - x - colWidth + 1;
                // The item keeps its own height rather than the row's, so a short item leaves
                // space beneath it.
                item->setGeometry(QRect(x, y, colWidth, std::max(h, item->minimumSize().height())));
            }
        }
        y += rowHeight;
        // Spacing goes between rows only, not after the last.
        if (end < visible.size())
            y += m_rowSpacing;
    }
    // With no visible item this is just the top and bottom margins.
    return y - area.top() + m.top() + m.bottom();
}

} // namespace tavro
