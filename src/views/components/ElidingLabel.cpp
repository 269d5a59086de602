/*
 * Wraps, measures and paints a text itself. layoutAt() breaks the text into lines for one width,
 * and the height, the visible-line queries and the painting all take their lines from it, so what
 * is measured is what is drawn. Lines are cached by width and the size hint is cached beside them.
 * Changes to the text, line limit, spacing or font go through textChanged(), which drops both
 * caches and asks for a new layout and a repaint; colour and alignment only need the repaint.
 */
#include "views/components/ElidingLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace tavro {

ElidingLabel::ElidingLabel(QWidget *parent) : ElidingLabel(QString(), parent) {}

ElidingLabel::ElidingLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void ElidingLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    textChanged();
}

void ElidingLabel::setMaximumLines(int lines)
{
    // A negative count becomes 0, which means no limit.
    lines = std::max(0, lines);
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    textChanged();
}

void ElidingLabel::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    // A font that differs brings a FontChange event, and changeEvent() then drops the caches, so
    // nothing is cleared here.
    setFont(textFont(style, weight));
}

void ElidingLabel::setTextColor(ViewColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ElidingLabel::setExtraLineSpacing(qreal points)
{
    m_extraSpacing = points;
    textChanged();
}

void ElidingLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidingLabel::textChanged()
{
    m_layouts.clear();
    m_sizeHint.reset();
    updateGeometry();
    update();
}

ElidingLabel::Lines ElidingLabel::layoutAt(int width) const
{
    if (auto it = m_layouts.constFind(width); it != m_layouts.constEnd())
        return *it;
    Lines out;
    const QFontMetricsF fm(font());
    QString text = m_text;
    // QTextLayout breaks lines at the separator character, not at a newline. The swap is one
    // character for one, so positions still match.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const qreal lineWidth = std::max(1, width);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        const int end = line.textStart() + line.textLength();
        // The line being laid is the last one allowed: with a limit of 2, that is when one line is
        // already stored.
        const bool last = m_maxLines > 0 && out.lines.size() == m_maxLines - 1;
        if (last && end < text.size()) {
            // The rest does not fit: it runs on in the last line, which ends in an ellipsis.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            const QString shown = fm.elidedText(rest, Qt::ElideRight, lineWidth);
            // Running past the limit does not by itself mean a cut. With a limit of 1, "a" and "b"
            // on two lines join as "a b"; if that fits the width, nothing is lost and the flag
            // stays false.
            out.elided = shown != rest;
            out.lines.append(shown);
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        // Trailing spaces and separators go, so that centred and right-aligned lines are placed by
        // their visible part.
        while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator))
            piece.chop(1);
        out.lines.append(piece);
    }
    layout.endLayout();
    if (out.lines.isEmpty())
        out.lines.append(QString());
    // Dragging a window edge adds an entry for each new width, so the cache is emptied once it
    // holds more than 32.
    if (m_layouts.size() > 32)
        m_layouts.clear();
    m_layouts.insert(width, out);
    return out;
}

int ElidingLabel::heightOf(int lineCount) const
{
    const QFontMetricsF fm(font());
    const qreal lines = std::max(1, lineCount);
    // Gaps lie only between lines: three lines of height 14 with leading 1 and extra spacing 2
    // take 3 * 14 + 2 * 3 = 48.
    return int(std::ceil(lines * fm.height() + (lines - 1) * (fm.leading() + m_extraSpacing)));
}

QStringList ElidingLabel::visibleLines() const { return layoutAt(width()).lines; }

bool ElidingLabel::isElided() const { return layoutAt(width()).elided; }

int ElidingLabel::heightForWidth(int width) const
{
    if (m_holdsLines && m_maxLines > 0)
        return heightOf(m_maxLines);
    return heightOf(int(layoutAt(width).lines.size()));
}

void ElidingLabel::setHoldsAllLines(bool holds)
{
    if (holds == m_holdsLines)
        return;
    // The wrapped lines stay valid here; only the height reported for them changes, so the line
    // cache is kept.
    m_holdsLines = holds;
    m_sizeHint.reset();
    updateGeometry();
}

QSize ElidingLabel::sizeHint() const
{
    // Layouts ask for it many times over; it changes only with the text or the font.
    if (m_sizeHint)
        return *m_sizeHint;
    // Measured as the wrapping measures it: the font metrics' advance can come out a
    // fraction narrower, and the text would then wrap at its own hinted width.
    qreal widest = 0;
    for (const QString &line : m_text.split(u'\n')) {
        QTextLayout layout(line, font());
        layout.beginLayout();
        QTextLine laid = layout.createLine();
        if (laid.isValid()) {
            // A width this large keeps each paragraph on one line, so its natural width is the
            // unwrapped one.
            laid.setLineWidth(std::numeric_limits<int>::max() / 4);
            widest = std::max(widest, laid.naturalTextWidth());
        }
        layout.endLayout();
    }
    const int w = int(std::ceil(widest));
    m_sizeHint = QSize(w, heightForWidth(w));
    return *m_sizeHint;
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    const int w = int(std::ceil(fm.horizontalAdvance(QStringLiteral("\u2026")) * 2));
    return {w, heightOf(m_holdsLines && m_maxLines > 0 ? m_maxLines : 1)};
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(m_color.resolve(palette()));
    const QFontMetricsF fm(font());
    const Lines laid = layoutAt(width());
    // Leading alignment becomes right alignment in a right-to-left layout.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), m_alignment) & Qt::AlignHorizontal_Mask;
    qreal y = fm.ascent();
    for (const QString &line : laid.lines) {
        const qreal advance = fm.horizontalAdvance(line);
        qreal x = 0;
        if (horizontal & Qt::AlignHCenter)
            x = (width() - advance) / 2;
        else if (horizontal & Qt::AlignRight)
            x = width() - advance;
        p.drawText(QPointF(x, y), line);
        // The same step as in heightOf(), extra spacing included; if the two differed, the last
        // line would miss the measured height.
        y += fm.height() + fm.leading() + m_extraSpacing;
    }
}

void ElidingLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        textChanged();
    QWidget::changeEvent(event);
}

} // namespace tavro
