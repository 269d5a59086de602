/*
 * Measures and paints the pill through the shared pill helpers, giving both the same font and
 * padding, so the fixed size it asks for is the size its text needs.
 */
#include "views/components/HistoryPill.h"

#include "views/components/PillPainter.h"
#include "views/components/TextStyle.h"

#include <QPainter>

namespace tavro {

namespace {

const QMargins kHistoryPillPadding(7, 4, 7, 4);

QFont historyPillFont() { return textFont(TextStyle::caption2, QFont::DemiBold); }

} // namespace

HistoryPill::HistoryPill(const QString &text, ViewColor color, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void HistoryPill::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The width depends on the text, so the layout must ask for the size hint again; at the old
    // width a longer text would be elided.
    updateGeometry();
    update();
}

void HistoryPill::setColor(ViewColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    // The colour has no part in the size, so a repaint is enough.
    update();
}

QSize HistoryPill::sizeHint() const { return pill::sizeFor(m_text, historyPillFont(), kHistoryPillPadding); }

void HistoryPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pill::paint(p, QRectF(rect()), m_text, historyPillFont(), kHistoryPillPadding, m_color.opacity(0.12).resolve(palette()),
                m_color.resolve(palette()));
}

} // namespace tavro
