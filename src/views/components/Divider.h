#pragma once

#include "views/components/ViewColor.h"

#include <QWidget>

namespace tavro {

// A horizontal hairline across the width it is given, in the separator colour.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(qreal opacity = 1.0, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {1, 1}; }
    QSize minimumSizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ViewColor m_color;
};

} // namespace tavro
