/*
 * Draws one log entry without child widgets and lets its message be selected and copied. Layout
 * questions go from heightForWidth() through messageHeightAt(), which tries the row's own
 * remembered heights, then a table shared by all rows, and only then layOut(). Painting, hit
 * testing and messageLines() need real text lines, so they call layOut() themselves, which does
 * nothing when the width is unchanged. Remembered widths of -1 mean that nothing is valid, and a
 * change of text or direction has to reset both. The selection is a pair of positions in the
 * message, used by mouse, keyboard and menu alike.
 */
#include "views/tabs/logs/LogsEntryRow.h"

#include "views/components/Formatters.h"
#include "views/components/TextSelection.h"
#include "views/components/TextStyle.h"
#include "views/components/ViewColor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// The heights messages take when laid out at a width, shared by the rows of every Logs
// screen: the screen is built anew each time its tab is chosen, its lines rarely change,
// and laying a line out is most of what a row costs. Layouts ask at more than one width
// (the hint's and the one given), so a line may have an entry for each.
class MessageHeights {
public:
    // The table holds heights for one font at a time, so another font key is a miss even when text
    // and width match.
    std::optional<int> find(const QString &fontKey, const QString &text, int width) const
    {
        if (fontKey != m_fontKey)
            return std::nullopt;
        const auto it = m_heights.constFind(Key{text, width});
        return it == m_heights.constEnd() ? std::nullopt : std::optional<int>(*it);
    }

    void insert(const QString &fontKey, const QString &text, int width, int height)
    {
        // A new font lays every line out anew; and the log holds only its newest lines.
        if (fontKey != m_fontKey || m_heights.size() >= kMaxEntries) {
            // Emptied as a whole, with no tracking of age: with 2048 entries held, the next insert
            // clears them and leaves just the new one. Rows that lost their entry measure again
            // when asked at a new width.
            m_heights.clear();
            m_fontKey = fontKey;
        }
        m_heights.insert(Key{text, width}, height);
    }

private:
    static constexpr qsizetype kMaxEntries = 2048;

    struct Key {
        QString text;
        int width; // negative for right-to-left text
        bool operator==(const Key &) const = default;
    };
    // QHash finds this through argument-dependent lookup. It has to cover the same members as
    // operator==, or equal keys could hash apart and be missed.
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.text, key.width); }

    QString m_fontKey;
    QHash<Key, int> m_heights;
};

MessageHeights &messageHeights()
{
    // Lives until the program ends, so heights outlast the rows that measured them. Nothing locks
    // it, which suits widgets, since they stay on the GUI thread.
    static MessageHeights heights;
    return heights;
}

} // namespace

// m_fontKey is computed from m_messageFont, so it must stay declared after that member:
// initialisation follows the order in the class, not the order written here.
LogsEntryRow::LogsEntryRow(const LocalLogEntry &entry, const QTimeZone &zone, QWidget *parent)
    : QWidget(parent), m_zone(zone), m_timeFont(textFont(TextStyle::caption2)),
      m_messageFont(textFont(TextStyle::caption)),
      // The font as asked for and as the screen's resolution makes it.
      m_fontKey(m_messageFont.key() + u'/' + QString::number(QFontMetricsF(m_messageFont).height()))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A click gives the row the keyboard for copying; Tab passes the log by.
    setFocusPolicy(Qt::ClickFocus);
    // Delivers moves with no button held, which mouseMoveEvent() needs to change the pointer over
    // the message.
    setMouseTracking(true);
    QTextOption option;
    // Breaks between words where it can, and inside a word too long for the line, such as a path,
    // so the text does not run out of its column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    m_layout.setTextOption(option);
    m_layout.setFont(m_messageFont);
    // Keeps the shaped text after the layout ends, so repainting does not have to shape it again.
    m_layout.setCacheEnabled(true);
    m_timeText.setTextFormat(Qt::PlainText);
    m_timeText.setPerformanceHint(QStaticText::AggressiveCaching);
    setEntry(entry);
}

// Time and message are compared separately. An entry with the same message keeps its layout, its
// remembered heights and the user's selection, and at most the time column is repainted.
void LogsEntryRow::setEntry(const LocalLogEntry &entry)
{
    const QString time = format::timeWithSeconds(entry.createdAt, QLocale(), m_zone);
    if (time != m_time) {
        m_time = time;
        m_timePrepared = false;
        setAccessibleDescription(time);
        update(timeRect());
    }
    if (entry.message != m_message) {
        m_message = entry.message;
        setAccessibleName(m_message);
        textChanged();
    }
}

QString LogsEntryRow::timeText() const
{
    prepareTime();
    return m_timeShown;
}

// Fills both m_timeShown and m_timeText, so whoever reads either must call this first. It is const
// because it only completes cached members.
void LogsEntryRow::prepareTime() const
{
    if (m_timePrepared)
        return;
    // The interface fonts' figures are of equal width, so the times stand in one column.
    m_timeShown = QFontMetricsF(m_timeFont).elidedText(m_time, Qt::ElideRight, kTimeWidth);
    m_timeText.setText(m_timeShown);
    m_timePrepared = true;
}

void LogsEntryRow::textChanged()
{
    QString laid = m_message;
    // One character replaces one character, so positions in the layout are also positions in
    // m_message. Selection, copying and messageLines() rely on this; a replacement of another
    // length would shift them.
    laid.replace(u'\n', QChar::LineSeparator);
    m_layout.setText(laid);
    m_laidWidth = -1;
    m_measuredWidth = -1;
    // The old positions index the former text and could lie past the end of the new one.
    m_anchor = m_cursor = 0;
    updateGeometry();
    update();
}

// A row 492 wide leaves 492 - 82 - 10 = 400 for the message. One only 50 wide would give -42,
// which is raised to 1, so a real width never equals the -1 marker.
int LogsEntryRow::messageWidthAt(int width) const { return std::max(1, width - kTimeWidth - kColumnSpacing); }

void LogsEntryRow::layOut(int messageWidth) const
{
    if (messageWidth == m_laidWidth)
        return;
    const qreal leading = QFontMetricsF(m_messageFont).leading();
    qreal y = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(messageWidth);
        if (line.lineNumber() > 0)
            y += leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout.endLayout();
    m_laidWidth = messageWidth;
    // Rounded up so that no part of the last line is cut off, and never less than one line of the
    // font.
    m_laidHeight = int(std::ceil(std::max(y, QFontMetricsF(m_messageFont).height())));
}

int LogsEntryRow::messageHeightAt(int messageWidth) const
{
    if (messageWidth == m_laidWidth)
        return m_laidHeight;
    // Layouts ask every row again on every change; the shared table hashes the whole text.
    if (messageWidth == m_measuredWidth)
        return m_measuredHeight;
    // The sign keeps the two directions apart in the shared table. That works because
    // messageWidthAt() gives at least 1.
    const int key = layoutDirection() == Qt::RightToLeft ? -messageWidth : messageWidth;
    MessageHeights &heights = messageHeights();
    std::optional<int> height = heights.find(m_fontKey, m_message, key);
    if (!height) {
        // Only a miss lays the text out. After a hit the height is known while m_layout may still
        // hold lines for another width, or none.
        layOut(messageWidth);
        heights.insert(m_fontKey, m_message, key, m_laidHeight);
        height = m_laidHeight;
    }
    m_measuredWidth = messageWidth;
    m_measuredHeight = *height;
    return *height;
}

// The time column sets the least height. Passing 0 gives the height of the time alone, which is
// what both size hints use.
int LogsEntryRow::lineRowHeight(int messageHeight) const
{
    const int time = int(std::ceil(QFontMetricsF(m_timeFont).height()));
    return std::max(time, messageHeight);
}

int LogsEntryRow::heightForWidth(int width) const
{
    // A message 30 high beside a time 13 high gives 30 + 8 + 1 = 39, the last pixel being the
    // divider.
    return lineRowHeight(messageHeightAt(messageWidthAt(width))) + kDividerSpacing + 1;
}

QSize LogsEntryRow::sizeHint() const
{
    // A hint only, and one line high: the layouts ask for the height at the width they give,
    // and laying the text out at a width nobody gives would cost as much again.
    const int width = kTimeWidth + kColumnSpacing + int(QFontMetricsF(m_messageFont).averageCharWidth() * 40);
    return {width, lineRowHeight(0) + kDividerSpacing + 1};
}

QSize LogsEntryRow::minimumSizeHint() const
{
    const int width = kTimeWidth + kColumnSpacing + int(QFontMetricsF(m_messageFont).averageCharWidth() * 4);
    return {width, lineRowHeight(0) + kDividerSpacing + 1};
}

QRect LogsEntryRow::timeRect() const
{
    const int height = int(std::ceil(QFontMetricsF(m_timeFont).height()));
    // The rectangle is given as for left-to-right and mirrored when needed: in a row 500 wide the
    // time stands at 0, or at 418 for right-to-left.
    return QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, kTimeWidth, height));
}

QRect LogsEntryRow::messageRect() const
{
    const int messageWidth = messageWidthAt(width());
    return QStyle::visualRect(layoutDirection(), rect(),
                              QRect(kTimeWidth + kColumnSpacing, 0, messageWidth, messageHeightAt(messageWidth)));
}

QRect LogsEntryRow::dividerRect() const
{
    return {0, lineRowHeight(messageHeightAt(messageWidthAt(width()))) + kDividerSpacing, width(), 1};
}

QStringList LogsEntryRow::messageLines() const
{
    layOut(messageWidthAt(width()));
    QStringList lines;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        QString piece = m_message.mid(line.textStart(), line.textLength());
        // Spaces or a line break at which the text wrapped belong to the line's range, so they are
        // trimmed from its end.
        while (!piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        lines.append(piece);
    }
    return lines;
}

void LogsEntryRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();

    const QRect time = timeRect();
    prepareTime();
    p.setFont(m_timeFont);
    p.setPen(ViewColor(ColorRole::secondary).resolve(pal));
    // QRect::right() is the last pixel inside, hence the + 1. In the mirrored row 500 wide, a time
    // 60 wide starts at 499 + 1 - 60 = 440, flush with the edge.
    const qreal timeX = layoutDirection() == Qt::RightToLeft ? time.right() + 1 - m_timeText.size().width() : time.x();
    p.drawStaticText(QPointF(timeX, 0), m_timeText);

    const QRect message = messageRect();
    // messageRect() may have taken its height from a remembered value, so the lines are made here
    // before they are drawn.
    layOut(message.width());
    QList<QTextLayout::FormatRange> selections;
    if (m_anchor != m_cursor) {
        QTextLayout::FormatRange selected;
        // The cursor may stand before the anchor. Anchor 7 and cursor 3 give start 3 and length 4.
        selected.start = std::min(m_anchor, m_cursor);
        selected.length = std::abs(m_cursor - m_anchor);
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        selected.format.setBackground(pal.brush(group, QPalette::Highlight));
        selected.format.setForeground(pal.brush(group, QPalette::HighlightedText));
        selections.append(selected);
    }
    p.setPen(ViewColor(ColorRole::primary).resolve(pal));
    m_layout.draw(&p, message.topLeft(), selections);

    p.fillRect(dividerRect(), ViewColor(ColorRole::separator).opacity(kDividerOpacity).resolve(pal));
}

// Turns a point in the row into a position in the message. Points above the text give 0, and
// points below it are matched by their x against the last line.
int LogsEntryRow::positionAt(const QPoint &point) const
{
    const QRect message = messageRect();
    layOut(message.width());
    const int lines = m_layout.lineCount();
    if (lines == 0)
        return 0;
    const QPointF at = point - message.topLeft();
    if (at.y() < 0)
        return 0;
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        // Only the lower edge is tested, so a point in the leading between two lines counts for
        // the lower one.
        if (at.y() < line.y() + line.height() || i == lines - 1)
            return line.xToCursor(at.x());
    }
    return int(m_message.size());
}

// The anchor is the end that stays put and the cursor the one that moves; equal values mean no
// selection. Unchanged values return early, so a drag within one character causes no repaint.
void LogsEntryRow::select(int anchor, int cursor)
{
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = cursor;
    update(messageRect());
}

void LogsEntryRow::selectAll() { select(0, int(m_message.size())); }

QString LogsEntryRow::selectedText() const
{
    return m_message.mid(std::min(m_anchor, m_cursor), std::abs(m_cursor - m_anchor));
}

void LogsEntryRow::copyTo(QClipboard::Mode mode) const { selection::copy(selectedText(), mode); }

void LogsEntryRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // A third click soon after a double-click takes the whole message.
    if (m_tripleClick.isThirdClick(at)) {
        // Without this, moving the mouse before the release would shrink the selection to the
        // pointer. The release then copies the whole message.
        m_dragging = false;
        selectAll();
        return;
    }
    const int position = positionAt(at);
    // Shift keeps the old anchor and extends to the click; a plain click puts both ends at the
    // same place.
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : position, position);
    m_dragging = true;
}

void LogsEntryRow::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const Qt::CursorShape shape = messageRect().contains(at) ? Qt::IBeamCursor : Qt::ArrowCursor;
    if (cursor().shape() != shape)
        setCursor(shape);
    // Hover moves arrive here too, so only a drag begun by a press may change the selection.
    if (m_dragging)
        select(m_anchor, positionAt(at));
}

void LogsEntryRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    copyTo(QClipboard::Selection);
}

void LogsEntryRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // wordAround() gets the message itself, which works because layout and message share their
    // positions.
    const auto [start, end] = selection::wordAround(m_message, positionAt(event->position().toPoint()));
    select(int(start), int(end));
    m_dragging = false;
    // Notes the place, so that mousePressEvent() can recognise a third click there.
    m_tripleClick.doubleClicked(event->position().toPoint());
    copyTo(QClipboard::Selection);
}

// Select all from the keyboard also fills the mouse selection, as a drag does. Keys not handled go
// to the base class, so that a parent can use them.
void LogsEntryRow::keyPressEvent(QKeyEvent *event)
{
    if (selection::handleKey(
            event, [this] { copyTo(QClipboard::Clipboard); },
            [this] {
                selectAll();
                copyTo(QClipboard::Selection);
            }))
        return;
    QWidget::keyPressEvent(event);
}

void LogsEntryRow::contextMenuEvent(QContextMenuEvent *event)
{
    selection::popupMenu(
        this, event->globalPos(), !selectedText().isEmpty(), [this] { copyTo(QClipboard::Clipboard); },
        [this] { selectAll(); });
}

// Collapsing to m_cursor, not to 0, leaves the place from which a later Shift-click extends. When
// the selection stays, it is repainted because its colours depend on hasFocus().
void LogsEntryRow::focusOutEvent(QFocusEvent *event)
{
    // The selection goes with the keyboard, as a label's does, but not for its own menu.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        select(m_cursor, m_cursor);
    else
        update(messageRect());
    QWidget::focusOutEvent(event);
}

void LogsEntryRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange) {
        QTextOption option = m_layout.textOption();
        option.setTextDirection(layoutDirection());
        m_layout.setTextOption(option);
        // Both remembered heights were taken in the old direction. With the markers reset, the
        // next question uses the table key of the new one.
        m_laidWidth = -1;
        m_measuredWidth = -1;
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace tavro
