/*
 * Measures and paints the small capsule buttons. The style works out the size from the label and
 * draws it in a given rectangle, while the button adds the pressed state and the focus ring. Both
 * measuring and drawing use the same font, so the label fits.
 */
#include "views/chatbar/ChatBarActionButton.h"

#include "views/components/ViewColor.h"
#include "views/components/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavro {

namespace {

constexpr qreal kPadX = 9, kPadY = 4;

QFont labelFont() { return textFont(TextStyle::caption2, QFont::DemiBold); }

} // namespace

QSize MiniPreviewActionStyle::sizeFor(const QString &label) const
{
    const QFontMetricsF metrics(labelFont());
    // Rounded up so the label isn't cut: one 40.2 wide gives 40.2 + 18 = 58.2, so 59.
    return {int(std::ceil(metrics.horizontalAdvance(label) + 2 * kPadX)), int(std::ceil(metrics.height() + 2 * kPadY))};
}

void MiniPreviewActionStyle::paint(QPainter &painter, const QRectF &rect, const QString &label, bool pressed) const
{
    // The pressed opacity must not outlast this call: the button draws its focus ring with the
    // same painter afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(pressed ? 0.75 : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isPrimary ? namedColor(NamedColor::blue, 0.95) : namedColor(NamedColor::white, 0.14));
    const qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
    painter.setFont(labelFont());
    painter.setPen(namedColor(NamedColor::white));
    painter.drawText(rect, Qt::AlignCenter, label);
    painter.restore();
}

MiniPreviewActionButton::MiniPreviewActionButton(const QString &label, MiniPreviewActionStyle style, QWidget *parent)
    : KeyboardButton(parent)
    , m_style(style)
{
    setText(label);
    // The size is fixed for the label given here; a later setText() would not change it.
    setFixedSize(sizeHint());
}

void MiniPreviewActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_style.paint(painter, QRectF(rect()), text(), isDown());
    if (showsFocusRing()) {
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath capsule;
        capsule.addRoundedRect(ring, ring.height() / 2, ring.height() / 2);
        paintFocusRing(painter, capsule, namedColor(NamedColor::white, 0.9));
    }
}

} // namespace tavro
