#pragma once

#include "views/components/ViewColor.h"

#include <QWidget>

namespace tavro {

// A small coloured word on a light wash of the same colour; the one colour gives both.
class HistoryPill : public QWidget {
    Q_OBJECT
public:
    HistoryPill(const QString &text, ViewColor color, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColor(ViewColor color);
    ViewColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ViewColor m_color;
};

} // namespace tavro
