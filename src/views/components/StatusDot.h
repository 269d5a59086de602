#pragma once

#include "models/ReadinessItem.h"
#include "views/components/ViewColor.h"

#include <QWidget>

namespace tavro {

// An 8-point filled circle in the colour of a row's state.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 8;

    explicit StatusDot(ViewColor color = NamedColor::green, QWidget *parent = nullptr);

    void setColor(ViewColor color);
    ViewColor color() const { return m_color; }

    // ready green, warning yellow, action needed red.
    static NamedColor color(ReadinessItem::State state);

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ViewColor m_color;
};

} // namespace tavro
