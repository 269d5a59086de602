/*
 * Sizes and paints a push button by hand, from bezel to focus ring. The setters store look, role,
 * colours and padding, then ask for a new layout, a repaint or both, depending on what the value
 * affects. Small helpers turn that state into one chrome flag, one padding and one tint, which the
 * size hints and paintEvent() share. labelSize() and paintEvent() work out icon, gap and text
 * width by the same formulas, so they have to change together, or labels get cut short at their
 * natural size.
 */
#include "views/components/StyledButton.h"

#include "views/components/Shapes.h"
#include "views/components/Symbols.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace tavro {

namespace {

// A floor, not a fixed height: a 15 px label with 3 px padding above and below makes 21 and is
// raised to 22, while a 17 px label gives 23 and keeps it.
constexpr int kBezelHeight = 22;
constexpr qreal kBezelRadius = 5;

} // namespace

StyledButton::StyledButton(QWidget *parent) : KeyboardButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

StyledButton::StyledButton(const QString &text, const QString &symbol, ButtonStyle style, QWidget *parent)
    : StyledButton(parent)
{
    setText(text);
    // The label is drawn as written, so an "&" in it is no shortcut mark: the toolkit would
    // drop it from the name and press the button on Alt with the next character (Alt+Space
    // for "Delete Logs & Memory").
    if (text.contains(u'&')) {
        // Has to come after setText(), which derives a shortcut from the text itself.
        setShortcut(QKeySequence());
        setAccessibleName(text);
    }
    m_symbol = symbol;
    m_style = style;
}

void StyledButton::setButtonStyle(ButtonStyle style)
{
    m_style = style;
    // The look decides the default padding and the minimum height, so the size hint changes with
    // it: going from plain to bordered adds 20 px of width unless a padding was set.
    updateGeometry();
    update();
}

void StyledButton::setRole(ButtonRole role)
{
    m_role = role;
    update();
}

void StyledButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

void StyledButton::setTint(std::optional<ViewColor> tint)
{
    m_tint = tint;
    update();
}

void StyledButton::setLabelColor(std::optional<ViewColor> color)
{
    if (color == m_labelColor)
        return;
    m_labelColor = color;
    update();
}

void StyledButton::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    // The symbol is sized from the font as well, so this rescales the icon along with the text.
    setFont(textFont(style, weight));
    updateGeometry();
}

void StyledButton::setFillsWidth(bool fills)
{
    m_fillsWidth = fills;
    setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void StyledButton::setLabelPadding(QMargins padding)
{
    // Once set, this replaces the look's default margins, even when the given margins are zero.
    m_padding = padding;
    updateGeometry();
    update();
}

void StyledButton::setLabelBackground(std::optional<ViewColor> color, qreal cornerRadius)
{
    // The radius counts even without a colour, because the focus ring of a button without chrome
    // is drawn with it.
    if (color == m_labelBackground && qFuzzyCompare(cornerRadius, m_labelRadius))
        return;
    m_labelBackground = color;
    m_labelRadius = cornerRadius;
    update();
}

void StyledButton::setHelp(const QString &help)
{
    setToolTip(help);
    // Looks at the text as it is now, so the text has to be set before the help.
    if (text().isEmpty())
        setAccessibleName(help);
}

bool StyledButton::hasChrome() const
{
    return m_style == ButtonStyle::automatic || m_style == ButtonStyle::bordered
           || m_style == ButtonStyle::borderedProminent;
}

QMargins StyledButton::padding() const
{
    if (m_padding)
        return *m_padding;
    return hasChrome() ? QMargins(10, 3, 10, 3) : QMargins();
}

// An explicit tint beats the destructive red, which beats the accent.
ViewColor StyledButton::effectiveTint() const
{
    if (m_tint)
        return *m_tint;
    return m_role == ButtonRole::destructive ? ViewColor(NamedColor::red) : ViewColor(ColorRole::accent);
}

// The explicit label colour wins over the look. Without one, a prominent button is white even when
// destructive, since there the red goes into the fill, and a borderless one takes the tint or
// accent.
QColor StyledButton::labelColor() const
{
    if (m_labelColor)
        return m_labelColor->resolve(palette());
    switch (m_style) {
    case ButtonStyle::borderedProminent: return namedColor(NamedColor::white);
    case ButtonStyle::borderless: return effectiveTint().resolve(palette());
    case ButtonStyle::automatic:
    case ButtonStyle::bordered:
    case ButtonStyle::plain:
        if (m_tint || m_role == ButtonRole::destructive)
            return effectiveTint().resolve(palette());
        return roleColor(ColorRole::primary, palette());
    }
    return roleColor(ColorRole::primary, palette());
}

// Rounds up so that a button at its hint never elides its own text: a 16 px icon, a gap of
// round(7.2) = 7 and 40.3 px of text make 63.3, reported as 64.
QSize StyledButton::labelSize() const
{
    const QFontMetricsF fm(font());
    const qreal icon = m_symbol.isEmpty() ? 0 : symbolPixelSize(font());
    const qreal gap = (!m_symbol.isEmpty() && !text().isEmpty()) ? std::round(icon * 0.45) : 0;
    const qreal textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    return {int(std::ceil(icon + gap + textWidth)), int(std::ceil(std::max(fm.height(), icon)))};
}

QSize StyledButton::sizeHint() const
{
    const QSize label = labelSize();
    const QMargins pad = padding();
    QSize size(label.width() + pad.left() + pad.right(), label.height() + pad.top() + pad.bottom());
    if (hasChrome())
        size.setHeight(std::max(size.height(), kBezelHeight));
    return size;
}

// Lets a button with text shrink to padding, icon and an ellipsis. Layouts use this width when the
// size policy may shrink, as Expanding does after setFillsWidth(true).
QSize StyledButton::minimumSizeHint() const
{
    QSize size = sizeHint();
    if (m_fillsWidth || !text().isEmpty()) {
        const QMargins pad = padding();
        const int icon = m_symbol.isEmpty() ? 0 : int(std::ceil(symbolPixelSize(font())));
        size.setWidth(pad.left() + pad.right() + icon + QFontMetrics(font()).horizontalAdvance(QStringLiteral("\u2026")));
    }
    return size;
}

void StyledButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    KeyboardButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    KeyboardButton::leaveEvent(event);
}

void StyledButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        p.setOpacity(0.4);
    // A checked button keeps the pressed look until it is unchecked.
    const bool pressed = isDown() || isChecked();
    const QRectF bounds = QRectF(rect());

    // Chrome.
    if (hasChrome()) {
        // The half-pixel inset keeps the 1 px outline inside the widget: a path at x = 0.5 is
        // stroked from 0 to 1.
        const QPainterPath bezel = continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kBezelRadius);
        if (m_style == ButtonStyle::borderedProminent) {
            QColor fill = effectiveTint().resolve(palette());
            // Pressed is tested before hovered because a button held under the mouse is both. A
            // fill with brightness 240 drops to 200 when pressed.
            if (pressed)
                fill = fill.darker(120);
            else if (m_hovered)
                fill = fill.lighter(108);
            // The ring is drawn in the accent, as on the other looks: on a fill of that colour
            // it would not show, so the fill steps inside it.
            const QRectF filled = fillRect().adjusted(0.5, 0.5, -0.5, -0.5);
            p.fillPath(showsFocusRing() ? continuousRoundedRect(filled, kBezelRadius - 2) : bezel, fill);
        } else if (m_tint || m_role == ButtonRole::destructive) {
            p.fillPath(bezel, effectiveTint().opacity(pressed ? 0.26 : m_hovered ? 0.2 : 0.15).resolve(palette()));
        } else {
            p.fillPath(bezel, roleColor(ColorRole::controlBackground, palette()));
            p.fillPath(bezel, ViewColor(ColorRole::primary).opacity(pressed ? 0.14 : m_hovered ? 0.07 : 0.03).resolve(palette()));
            p.strokePath(bezel, QPen(ViewColor(ColorRole::primary).opacity(0.18).resolve(palette()), 1));
        }
    }

    // Label area, with its own background where a plain button has one.
    const QMargins pad = padding();
    const QSize label = labelSize();
    // With chrome and a natural width, the box is the padded label centred in the button: 120 px
    // wide with a 64 px label and 10 px margins, it starts at 18 and is 84 wide.
    QRectF labelBox;
    if (m_fillsWidth || !hasChrome())
        labelBox = bounds;
    else
        labelBox = QRectF((width() - label.width() - pad.left() - pad.right()) / 2.0, 0,
                          label.width() + pad.left() + pad.right(), height());
    if (m_labelBackground) {
        const QColor bg = m_labelBackground->resolve(palette());
        if (bg.alpha() > 0)
            p.fillPath(continuousRoundedRect(labelBox, m_labelRadius), bg);
    }
    const QRectF content = labelBox.adjusted(pad.left(), pad.top(), -pad.right(), -pad.bottom());

    QColor fg = labelColor();
    // Without chrome there is no fill to darken, so a press shows as a fainter label.
    if (!hasChrome() && pressed)
        fg.setAlphaF(fg.alphaF() * 0.6f);

    const QFontMetricsF fm(font());
    const qreal icon = m_symbol.isEmpty() ? 0 : symbolPixelSize(font());
    const qreal gap = (!m_symbol.isEmpty() && !text().isEmpty()) ? std::round(icon * 0.45) : 0;
    // Clamped because a button narrower than its icon and margins would give a negative width.
    const qreal available = std::max(0.0, content.width() - icon - gap);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, available);
    const qreal used = icon + gap + (shown.isEmpty() ? 0 : fm.horizontalAdvance(shown));
    qreal x = content.left();
    if (!m_fillsWidth && !m_labelBackground)
        x = content.left() + std::max(0.0, (content.width() - used) / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrors the start within the content: in a box from 0 to 64 with 50 used, x = 0 becomes 14,
    // so the label ends at the right edge. A centred label stays where it is.
    if (rtl)
        x = content.right() - (x - content.left()) - used;
    const qreal midY = content.center().y();
    qreal cursor = x;
    // Both lambdas draw at the shared cursor and move it on, so the order of the calls below
    // decides which part stands left.
    const auto drawIcon = [&] {
        if (m_symbol.isEmpty())
            return;
        paintSymbol(p, QRectF(cursor, midY - icon / 2, icon, icon), m_symbol, fg, font().weight());
        cursor += icon + gap;
    };
    const auto drawText = [&] {
        if (shown.isEmpty())
            return;
        p.setFont(font());
        p.setPen(fg);
        // drawText() takes a baseline, not a top edge. With midY 11, height 16 and ascent 13 the
        // baseline is 16, which centres the line box on midY.
        const qreal baseline = midY - fm.height() / 2 + fm.ascent();
        p.drawText(QPointF(cursor, baseline), shown);
        cursor += fm.horizontalAdvance(shown) + gap;
    };
    if (rtl) {
        drawText();
        drawIcon();
    } else {
        drawIcon();
        drawText();
    }

    if (showsFocusRing()) {
        // Painted last so that neither the fill nor a label background covers it.
        const QRectF ring = (hasChrome() ? bounds : labelBox).adjusted(1, 1, -1, -1);
        paintFocusRing(p, continuousRoundedRect(ring, hasChrome() ? kBezelRadius : m_labelRadius));
    }
}

} // namespace tavro
