#pragma once

#include <QLayout>
#include <QList>

#include <optional>

namespace tavro {

// A grid with as many columns as fit, each at least `minimumColumnWidth` wide (and at
// most `maximumColumnWidth`, where given), filled row by row. Columns share the width
// equally; each item takes its column's width and its own height, at the top of its row.
class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minimumColumnWidth, std::optional<int> maximumColumnWidth, int columnSpacing,
                       int rowSpacing, QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    // Where the columns sit when the maximum width leaves room: leading or centred.
    void setGridAlignment(Qt::Alignment alignment);

    int columnCount(int width) const;
    int columnWidth(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_minimum;
    std::optional<int> m_maximum;
    int m_columnSpacing;
    int m_rowSpacing;
    Qt::Alignment m_gridAlignment = Qt::AlignLeading;
};

} // namespace tavro
