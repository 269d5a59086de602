#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace tavro {

// The assistant's own pointer: a white arrow with a blue outline and a blue dot, drawn in
// the 34 x 34 cursor overlay. Whether it shows is the overlay window's opacity.
class SecondCursorView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize glyphSize{34, 34};

    explicit SecondCursorView(QWidget *parent = nullptr);

    // The arrow's outline in `rect` (top left origin), tip at (3, 2) from its corner.
    static QPainterPath cursorShape(const QRectF &rect);
    // The pixels the glyph covers (its shadow aside): the window's shape where no compositor
    // blends its clear pixels.
    static QRegion glyphShape();
    // The glyph at a pixel ratio, on a clear background.
    static QImage render(qreal devicePixelRatio);

    QSize sizeHint() const override { return glyphSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_glyph;
};

} // namespace tavro
