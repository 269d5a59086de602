#pragma once

#include <QWidget>

namespace tavro {

// The product's small round planet: a cyan-to-blue disc with a white globe, `size` points
// across. Every measure scales with the size.
class TavroMiniIcon : public QWidget {
    Q_OBJECT
public:
    explicit TavroMiniIcon(qreal size = 26, QWidget *parent = nullptr);

    void setIconSize(qreal size);
    qreal iconSize() const { return m_size; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Paints the icon with its top-left corner at `origin`.
    static void paint(QPainter &painter, QPointF origin, qreal size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};

} // namespace tavro
