#pragma once

#include "views/components/KeyboardButton.h"

namespace tavro {

// The capsule look of the bubble's Cancel and Confirm buttons: a small white label on blue
// for the primary choice, on a faint white otherwise; dimmed while pressed.
struct MiniPreviewActionStyle {
    bool isPrimary = false;

    QSize sizeFor(const QString &label) const;
    void paint(QPainter &painter, const QRectF &rect, const QString &label, bool pressed) const;
};

class MiniPreviewActionButton final : public KeyboardButton {
    Q_OBJECT
public:
    MiniPreviewActionButton(const QString &label, MiniPreviewActionStyle style, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_style.sizeFor(text()); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MiniPreviewActionStyle m_style;
};

} // namespace tavro
