#include "views/chatbar/ChatBarMessageBubble.h"

#include "core/TextUtils.h"
#include "views/chatbar/ChatBarActionButton.h"
#include "views/components/ViewColor.h"
#include "views/chatbar/ChatBarMessageTail.h"
#include "views/chatbar/ChatBarPulseIcon.h"
#include "views/chatbar/ChatBarSymbolButton.h"
#include "views/chatbar/ChatBarTypingDots.h"
#include "views/components/Shapes.h"
#include "views/components/TextStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

constexpr int kIconSize = 24, kStopSize = 20, kBubbleGap = 8;
constexpr int kBubbleWidth = 350, kBubblePadX = 12, kBubblePadY = 10, kStackSpacing = 5;
constexpr int kContentWidth = kBubbleWidth - 2 * kBubblePadX;

QFont headerFont() { return textFont(TextStyle::caption2, QFont::DemiBold); }
QFont bodyFont() { return systemFont(13, QFont::Medium); }

QString withoutLineEnd(QString line)
{
    while (line.endsWith(QChar::LineSeparator))
        line.chop(1);
    return line;
}

// The line cut at a grapheme so that it and an ellipsis fit: the most graphemes that do,
// found by halving (a line of many narrow characters is not measured once per character).
QString endedWithEllipsis(const QString &line, const QFontMetricsF &metrics, qreal width)
{
    const QString ellipsis = u"\u2026"_s;
    if (metrics.horizontalAdvance(line + ellipsis) <= width)
        return line + ellipsis;
    const QStringList graphemes = text::graphemes(line);
    qsizetype fit = 0, over = graphemes.size();
    while (over - fit > 1) {
        const qsizetype middle = (fit + over) / 2;
        if (metrics.horizontalAdvance(QStringList(graphemes.mid(0, middle)).join(QString()) + ellipsis) <= width)
            fit = middle;
        else
            over = middle;
    }
    return QStringList(graphemes.mid(0, fit)).join(QString()) + ellipsis;
}

// The start of a text kept for the bubble: what three lines hold, and then some.
constexpr qsizetype kFirstLead = 1024;
constexpr qsizetype kLongestLead = 65536;
// What a screen reader is told of the text: its start.
constexpr qsizetype kSpokenLength = 200;

struct Wrapped {
    QStringList lines;
    // The lines took all of the text given, so what follows it might have changed them.
    bool tookAll = false;
};

// Word-wrapped lines of `text`, at most `maxLines`; the last kept line ends in an ellipsis
// when text is left over, in `text` or (`continues`) after it.
Wrapped wrappedLines(const QString &text, bool continues, const QFont &font, qreal width, int maxLines)
{
    QString flow = text;
    flow.replace(u"\r\n"_s, u"\n"_s);
    flow.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flow, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);

    Wrapped out;
    QStringList &lines = out.lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const QString shown = withoutLineEnd(flow.mid(line.textStart(), line.textLength()));
        const bool inText = line.textStart() + line.textLength() < flow.size();
        const bool more = inText || continues;
        if (!inText)
            out.tookAll = true;
        if (lines.size() + 1 < maxLines || !more) {
            lines.append(shown);
            continue;
        }
        QString rest = flow.mid(line.textStart());
        rest.replace(QChar::LineSeparator, u' ');
        const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
        // A short line followed by a line break fits whole; it still needs its ellipsis.
        lines.append(elided != rest && inText ? elided : endedWithEllipsis(shown, metrics, width));
        break;
    }
    layout.endLayout();
    // The text ran out before the last line while more follows: it ends where it ran out.
    if (continues && lines.size() < maxLines && !lines.isEmpty() && !lines.last().endsWith(u'\u2026'))
        lines.last() = endedWithEllipsis(lines.last() + u' ', metrics, width);
    return out;
}

// 14 x 12 at the bubble's bottom-left corner, moved 5 left and 3 up.
QRectF tailRect(const QRectF &bubble) { return {bubble.left() - 5, bubble.bottom() - 12 - 3, 14, 12}; }

} // namespace

TavroMessageBubble::TavroMessageBubble(const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_dots(new TypingDots(clock, this))
    , m_cancel(new MiniPreviewActionButton(u"Cancel"_s, {false}, this))
    , m_confirm(new MiniPreviewActionButton(u"Confirm"_s, {true}, this))
    , m_stop(new ChatBarSymbolButton(kStopSize,
                                     {u"xmark"_s, 10, QFont::Bold, namedColor(NamedColor::white, 0.85),
                                      namedColor(NamedColor::black, 0.5)},
                                     this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_dots->hide();
    m_cancel->hide();
    m_confirm->hide();
    m_stop->setToolTip(u"Stop"_s);
    m_stop->setAccessibleName(u"Stop"_s);
    m_cancel->setObjectName(u"bubbleCancel"_s);
    m_confirm->setObjectName(u"bubbleConfirm"_s);
    m_stop->setObjectName(u"bubbleStop"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, &TavroMessageBubble::cancelPressed);
    connect(m_confirm, &QAbstractButton::clicked, this, &TavroMessageBubble::confirmPressed);
    connect(m_stop, &QAbstractButton::clicked, this, &TavroMessageBubble::stopPressed);
    relayout();
}

void TavroMessageBubble::setText(const QString &text)
{
    // Only the start of a long text, as far as three lines need: a long reply is never
    // laid out, compared or kept whole (a copy kept would make the model copy all of it
    // for every piece that joins it).
    const QStringView whole(text);
    QStringView lead = whole.first(std::min(whole.size(), kFirstLead));
    while (lead.size() < whole.size() && lead.size() < kLongestLead &&
           wrappedLines(lead.toString(), true, bodyFont(), kContentWidth, maxLines).tookAll)
        lead = whole.first(std::min(whole.size(), lead.size() * 4));
    const bool continues = lead.size() < whole.size();
    if (lead == m_text && continues == m_continues)
        return;
    m_text = lead.toString();
    m_continues = continues;
    const QString spoken = text::capped(lead.first(std::min(lead.size(), 4 * kSpokenLength)), kSpokenLength);
    setAccessibleName(u"Tavro: "_s + spoken);
    relayout();
}

void TavroMessageBubble::setStatus(AppStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    update(m_icon.adjusted(-glowMargin, -glowMargin, glowMargin, glowMargin));
}

void TavroMessageBubble::setShowsTyping(bool showsTyping)
{
    if (showsTyping == m_showsTyping)
        return;
    m_showsTyping = showsTyping;
    m_dots->setVisible(showsTyping);
}

void TavroMessageBubble::setHasConfirmation(bool hasConfirmation)
{
    if (hasConfirmation == m_hasConfirmation)
        return;
    m_hasConfirmation = hasConfirmation;
    m_cancel->setVisible(hasConfirmation);
    m_confirm->setVisible(hasConfirmation);
    relayout();
}

QSize TavroMessageBubble::sizeHint() const { return {rowWidth + 2 * glowMargin, m_rowHeight + 2 * glowMargin}; }

void TavroMessageBubble::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        relayout();
}

void TavroMessageBubble::relayout()
{
    const QFontMetricsF header(headerFont());
    const QFontMetricsF body(bodyFont());
    m_lines = wrappedLines(m_text, m_continues, bodyFont(), kContentWidth, maxLines).lines;

    const int headerHeight = std::max(int(std::ceil(header.height())), int(m_dots->height()));
    const int textHeight = int(std::ceil(body.lineSpacing() * std::max<qsizetype>(m_lines.size(), 1)));
    const int buttonsHeight = m_hasConfirmation ? kStackSpacing + 2 + m_cancel->height() : 0;
    const int bubbleHeight = kBubblePadY + headerHeight + kStackSpacing + textHeight + buttonsHeight + kBubblePadY;
    m_rowHeight = std::max({bubbleHeight, kIconSize, kStopSize});

    // The row's items share their bottom edge.
    const int left = glowMargin, bottom = glowMargin + m_rowHeight;
    m_icon = QRect(left, bottom - kIconSize, kIconSize, kIconSize);
    m_bubble = QRect(left + kIconSize + kBubbleGap, bottom - bubbleHeight, kBubbleWidth, bubbleHeight);
    m_stop->move(m_bubble.right() + 1 + kBubbleGap, bottom - kStopSize);

    const int contentLeft = m_bubble.left() + kBubblePadX;
    const int headerTop = m_bubble.top() + kBubblePadY;
    m_headerOrigin = QPointF(contentLeft, headerTop + (headerHeight - header.height()) / 2 + header.ascent());
    m_dots->move(contentLeft + int(std::ceil(header.horizontalAdvance(u"Tavro"_s))) + 6,
                 headerTop + (headerHeight - m_dots->height()) / 2);
    m_textOrigin = QPointF(contentLeft, headerTop + headerHeight + kStackSpacing + body.ascent());
    const int buttonsTop = headerTop + headerHeight + kStackSpacing + textHeight + kStackSpacing + 2;
    m_cancel->move(contentLeft, buttonsTop);
    m_confirm->move(contentLeft + m_cancel->width() + 8, buttonsTop);

    updateGeometry();
    update();
}

QPainterPath TavroMessageBubble::outline() const
{
    const QRectF bubble(m_bubble);
    QPainterPath path = continuousRoundedRect(bubble, 18);
    path.addPath(MessageTail::path(tailRect(bubble)));
    path.addEllipse(QRectF(m_icon));
    path.addEllipse(QRectF(m_stop->geometry()));
    return path.simplified();
}

void TavroMessageBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TavroPulseIcon::paint(painter, QRectF(m_icon), m_status);

    const QRectF bubble(m_bubble);
    painter.setPen(QPen(namedColor(NamedColor::white, 0.10), 1));
    painter.setBrush(namedColor(NamedColor::black, 0.84));
    const QPainterPath body = continuousRoundedRect(bubble.adjusted(0.5, 0.5, -0.5, -0.5), 18);
    painter.drawPath(body);
    // Only the part outside the bubble, so the two translucent fills do not darken where
    // they meet.
    painter.setPen(Qt::NoPen);
    painter.drawPath(MessageTail::path(tailRect(bubble)).subtracted(body));

    painter.setFont(headerFont());
    painter.setPen(namedColor(NamedColor::white, 0.64));
    painter.drawText(m_headerOrigin, u"Tavro"_s);

    painter.setFont(bodyFont());
    painter.setPen(namedColor(NamedColor::white));
    const qreal lineSpacing = QFontMetricsF(bodyFont()).lineSpacing();
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        painter.drawText(m_textOrigin + QPointF(0, lineSpacing * qreal(i)), m_lines[i]);
}

} // namespace tavro
