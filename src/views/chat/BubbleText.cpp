#include "views/chat/BubbleText.h"

#include "core/TextUtils.h"
#include "views/components/TextSelection.h"
#include "views/components/TextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

constexpr qreal kExtraLineSpacing = 2;
// What a frame copies or compares of a long text that arrives whole.
constexpr qsizetype kFrameChars = 2'000'000;
// How much of a text is measured for the widest paragraph; a longer text is taken as
// wide as it may be.
constexpr qsizetype kMeasureBudget = 262'144;
// No narrower than this is any width a text is counted at: the bubble's least.
constexpr int kNarrowest = 40;
// Laid-out blocks kept beyond those near what shows.
constexpr size_t kKeptLayouts = 64;
// The accessible name: the start of the text.
constexpr qsizetype kNameLength = 200;

bool isSpaceAt(const QString &text, qsizetype i) { return text[i] == u' ' || text[i] == u'\t'; }

// A message's text reads as text to a screen reader, named by its start.
QAccessibleInterface *bubbleTextAccessible(const QString &key, QObject *object)
{
    if (key == u"tavro::BubbleText"_s && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StaticText);
    return nullptr;
}

} // namespace

void LineIndex::clear()
{
    m_lines.clear();
    m_tree.clear();
}

void LineIndex::append(int lines)
{
    m_lines.push_back(lines);
    const qsizetype n = size();
    // The new node covers (n - lowbit(n), n]: its own count and the nodes below it.
    const qsizetype low = n & -n;
    m_tree.push_back(lines + before(n - 1) - before(n - low));
}

void LineIndex::removeLast()
{
    // No node of an earlier block covers the last one.
    m_lines.pop_back();
    m_tree.pop_back();
}

void LineIndex::set(qsizetype block, int lines)
{
    const int delta = lines - m_lines[size_t(block)];
    if (delta == 0)
        return;
    m_lines[size_t(block)] = lines;
    for (qsizetype i = block + 1; i <= size(); i += i & -i)
        m_tree[size_t(i - 1)] += delta;
}

qint64 LineIndex::before(qsizetype block) const
{
    qint64 sum = 0;
    for (qsizetype i = block; i > 0; i -= i & -i)
        sum += m_tree[size_t(i - 1)];
    return sum;
}

qsizetype LineIndex::blockAtLine(qint64 line) const
{
    if (m_lines.empty())
        return 0;
    qsizetype position = 0;
    qsizetype step = 1;
    while (step * 2 <= size())
        step *= 2;
    // The most blocks whose lines all come before `line`.
    for (; step > 0; step /= 2) {
        if (position + step <= size() && m_tree[size_t(position + step - 1)] <= line) {
            position += step;
            line -= m_tree[size_t(position - 1)];
        }
    }
    return std::min(position, size() - 1);
}

int BubbleText::lineHeight(const QFont &font, int dpiY)
{
    const QFontMetricsF metrics(font);
    return std::max(1, int(std::ceil(metrics.ascent() + metrics.descent() + kExtraLineSpacing * dpiY / 72.0)));
}

int BubbleText::estimatedLines(qsizetype length, qreal charWidth, int width)
{
    const qreal lines = std::ceil(qreal(length) * charWidth / std::max(kNarrowest, width));
    return std::max(1, int(std::min<qreal>(lines, 1 << 24)));
}

BubbleText::BubbleText(QWidget *parent) : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(bubbleTextAccessible), true);
    Q_UNUSED(accessible);
    setObjectName(u"messageText"_s);
    // Selectable with the mouse, copied with the keyboard, and no stop of its own for Tab:
    // the transcript is one.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    // A text that grows keeps its lines where they are: taller, only the new part paints;
    // and it paints all of its area, so nothing beneath paints with it.
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rescanFrom(0);
    setFont(systemFont(14));
    fontChanged();
}

BubbleText::~BubbleText() = default;

qsizetype BubbleText::frameBudget() { return kFrameChars; }

void BubbleText::setText(const QString &text) { show(text, std::numeric_limits<qsizetype>::max(), false); }

bool BubbleText::show(QStringView text, qsizetype budget, bool growing)
{
    budget = std::max<qsizetype>(budget, 1);
    const qsizetype shownBefore = m_text.size();
    if (!growing || m_verified > text.size()) {
        m_verified = 0;
    } else if (m_verified == shownBefore && shownBefore > 0) {
        // Said to grow: its end where the last piece joined tells, without comparing all
        // of a long text for every piece.
        const qsizetype tail = std::min<qsizetype>(shownBefore, 256);
        if (text.sliced(shownBefore - tail, tail) != QStringView(m_text).sliced(shownBefore - tail, tail))
            m_verified = 0;
    }
    qsizetype changedFrom = -1;
    // What shows and is not known to match: compared a share at a time, and cut where the
    // new text differs.
    while (m_verified < m_text.size() && budget > 0) {
        if (m_verified >= text.size()) {
            changedFrom = text.size();
            truncateText(text.size());
            break;
        }
        const qsizetype end = std::min({m_text.size(), text.size(), m_verified + budget});
        const QStringView shown = QStringView(m_text).sliced(m_verified, end - m_verified);
        const QStringView wanted = text.sliced(m_verified, end - m_verified);
        budget -= end - m_verified;
        if (shown == wanted) {
            m_verified = end;
            continue;
        }
        qsizetype same = 0;
        while (shown[same] == wanted[same])
            ++same;
        m_verified += same;
        // Never half a pair of surrogates.
        if (m_verified > 0 && m_text[m_verified - 1].isHighSurrogate())
            --m_verified;
        changedFrom = m_verified;
        truncateText(m_verified);
    }
    if (m_verified == m_text.size() && m_text.size() < text.size() && budget > 0) {
        const qsizetype from = m_text.size();
        qsizetype length = std::min(text.size() - from, budget);
        if (from + length < text.size() && text[from + length - 1].isHighSurrogate())
            ++length;
        if (changedFrom < 0)
            changedFrom = from;
        appendText(text.sliced(from, length));
        m_verified = m_text.size();
    }
    if (changedFrom >= 0) {
        m_heightElsewhere = {-1, 0};
        if (changedFrom < 4 * kNameLength)
            updateAccessibleName();
        updateGeometry();
        // From the block that changed down: what is above stays as it was.
        const auto at = std::upper_bound(m_blocks.begin(), m_blocks.end(), changedFrom,
                                         [](qsizetype position, const Block &b) { return position < b.start; });
        const qsizetype block = std::max<qsizetype>(0, qsizetype(at - m_blocks.begin()) - 1);
        const int top = int(m_lines.before(block) * m_lineHeight);
        update(QRect(0, top, width(), std::max(0, height() - top)));
        repaintMoved();
        Q_EMIT textChanged();
    }
    return m_verified == m_text.size() && m_text.size() == text.size();
}

void BubbleText::appendText(QStringView piece)
{
    const qsizetype last = qsizetype(m_blocks.size()) - 1;
    m_text.append(piece);
    rescanFrom(std::max<qsizetype>(0, last));
}

void BubbleText::truncateText(qsizetype size)
{
    m_text.truncate(size);
    m_verified = std::min(m_verified, size);
    if (m_anchor > size || m_position > size)
        clearSelection();
    const auto at = std::upper_bound(m_blocks.begin(), m_blocks.end(), size,
                                     [](qsizetype position, const Block &b) { return position < b.start; });
    // The block the cut falls in, or the one a newline at the cut ended.
    qsizetype block = std::max<qsizetype>(0, qsizetype(at - m_blocks.begin()) - 1);
    if (block > 0 && m_blocks[size_t(block)].start == size)
        --block;
    rescanFrom(block);
}

BubbleText::Block BubbleText::blockAt(qsizetype start, qsizetype &next, bool &open) const
{
    const qsizetype size = m_text.size();
    const qsizetype reach = std::min(size, start + blockLimit + 1);
    const qsizetype newline = QStringView(m_text).sliced(start, reach - start).indexOf(u'\n');
    open = false;
    if (newline >= 0) {
        const qsizetype end = start + newline;
        next = end + 1;
        const bool carriage = end > start && m_text[end - 1] == u'\r';
        return {start, end - start - (carriage ? 1 : 0)};
    }
    if (size <= start + blockLimit) {
        open = true;
        next = size;
        return {start, size - start};
    }
    // A paragraph too long for one block goes on in the next, after a space near the limit.
    qsizetype cut = start + blockLimit;
    for (qsizetype i = start + blockLimit - 1; i >= start + blockLimit / 2; --i) {
        if (isSpaceAt(m_text, i)) {
            cut = i + 1;
            break;
        }
    }
    if (cut == start + blockLimit) {
        // No space: never within a character.
        while (cut > start + 1 && (m_text[cut].isLowSurrogate() || m_text[cut].isMark()))
            --cut;
    }
    next = cut;
    return {start, cut - start};
}

void BubbleText::rescanFrom(qsizetype from)
{
    from = std::clamp<qsizetype>(from, 0, qsizetype(m_blocks.size()));
    qsizetype start = from < qsizetype(m_blocks.size()) ? m_blocks[size_t(from)].start
                      : m_blocks.empty()                ? 0
                                                        : m_text.size();
    // The block that grows (the last, as a reply streams) stays laid out where it was.
    const bool wasLaidOut = from < qsizetype(m_exact.size()) && m_exact[size_t(from)] && m_linesWidth == width();
    for (qsizetype i = from; i < qsizetype(m_blocks.size()); ++i)
        m_layouts.erase(i);
    m_blocks.resize(size_t(from));
    while (m_lines.size() > from)
        m_lines.removeLast();
    m_exact.resize(size_t(from));
    const int width = m_linesWidth > 0 ? m_linesWidth : this->width();
    while (true) {
        qsizetype next = 0;
        bool open = false;
        const Block block = blockAt(start, next, open);
        m_blocks.push_back(block);
        m_lines.append(estimatedLines(block.length, m_charWidth, width));
        m_exact.push_back(0);
        if (open)
            break;
        start = next;
    }
    // A measured block gone (the text cut short): measure again.
    if (from < m_measuredBlocks)
        remeasure();
    else
        measureFrom(from);
    if (wasLaidOut)
        layoutOf(from);
}

void BubbleText::remeasure()
{
    m_widestClosed = 0;
    m_measuredBlocks = 0;
    m_measuredChars = 0;
    m_beyondLimit = false;
    measureFrom(0);
}

void BubbleText::measureFrom(qsizetype)
{
    const QFontMetricsF metrics(font());
    // No character is narrower than this, so a block's first `prefix` characters are at
    // least as wide as the limit.
    const qsizetype prefix = std::isfinite(m_limit) ? qsizetype(std::ceil(m_limit / m_narrowest)) + 1 : blockLimit;
    const auto widthOf = [&](const Block &b) {
        return metrics.horizontalAdvance(QStringView(m_text).sliced(b.start, std::min(b.length, prefix)).toString());
    };
    // The closed blocks once each; the open last one again as it grows.
    const qsizetype closed = qsizetype(m_blocks.size()) - 1;
    for (; m_measuredBlocks < closed && m_widestClosed < m_limit && m_measuredChars < kMeasureBudget;
         ++m_measuredBlocks) {
        const Block &b = m_blocks[size_t(m_measuredBlocks)];
        m_measuredChars += std::min(b.length, prefix);
        m_widestClosed = std::max(m_widestClosed, widthOf(b));
    }
    const bool unmeasured = m_measuredBlocks < closed && m_widestClosed < m_limit;
    if (m_widestClosed >= m_limit || unmeasured) {
        // Wider than the limit, or too long to measure whole: as wide as it may be.
        m_widest = std::max(m_widestClosed, std::isfinite(m_limit) ? m_limit : m_widestClosed);
        m_beyondLimit = true;
        return;
    }
    m_widest = std::max(m_widestClosed, widthOf(m_blocks.back()));
    m_beyondLimit = m_widest >= m_limit;
}

void BubbleText::setMeasureLimit(qreal limit)
{
    if (limit == m_limit)
        return;
    const bool wider = limit > m_limit;
    m_limit = limit;
    // A text measured only as far as the old limit may be wider than it.
    if (wider && m_beyondLimit)
        remeasure();
    else if (!wider && m_widest >= m_limit)
        m_beyondLimit = true;
    m_heightElsewhere = {-1, 0};
}

void BubbleText::resetLines()
{
    m_movedFrom = std::numeric_limits<qsizetype>::max();
    m_linesWidth = width();
    m_layouts.clear();
    m_heightElsewhere = {-1, 0};
    m_lines.clear();
    std::fill(m_exact.begin(), m_exact.end(), 0);
    for (const Block &block : m_blocks)
        m_lines.append(estimatedLines(block.length, m_charWidth, m_linesWidth));
}

std::unique_ptr<QTextLayout> BubbleText::makeLayout(qsizetype index, int width) const
{
    const Block &block = m_blocks[size_t(index)];
    auto layout = std::make_unique<QTextLayout>(m_text.mid(block.start, block.length), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layout->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeading);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (int n = 0;; ++n) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, qreal(n) * m_lineHeight));
    }
    layout->endLayout();
    return layout;
}

QTextLayout *BubbleText::layoutOf(qsizetype index) const
{
    if (m_linesWidth != width())
        const_cast<BubbleText *>(this)->resetLines();
    if (const auto it = m_layouts.find(index); it != m_layouts.end())
        return it->second.get();
    auto layout = makeLayout(index, width());
    QTextLayout *laid = layout.get();
    m_layouts.emplace(index, std::move(layout));
    const int lines = std::max(1, laid->lineCount());
    // Laid out taller or shorter than counted: what is below it moves.
    if (lines != m_lines.at(index))
        m_movedFrom = std::min(m_movedFrom, index);
    m_lines.set(index, lines);
    m_exact[size_t(index)] = 1;
    return laid;
}

void BubbleText::repaintMoved() const
{
    if (m_movedFrom == std::numeric_limits<qsizetype>::max())
        return;
    const int top = int(std::min<qint64>(m_lines.before(std::min(m_movedFrom, m_lines.size() - 1)) * m_lineHeight,
                                         QWIDGETSIZE_MAX));
    m_movedFrom = std::numeric_limits<qsizetype>::max();
    const_cast<BubbleText *>(this)->update(QRect(0, top, width(), std::max(0, height() - top)));
}

int BubbleText::linesOf(qsizetype index) const { return m_lines.at(index); }

void BubbleText::layOutWhole() const
{
    if (m_linesWidth != width())
        const_cast<BubbleText *>(this)->resetLines();
    for (qsizetype i = 0; i < qsizetype(m_blocks.size()); ++i)
        if (!m_exact[size_t(i)])
            layoutOf(i);
}

void BubbleText::dropFarLayouts(qsizetype first, qsizetype last) const
{
    if (m_layouts.size() <= kKeptLayouts + size_t(last - first + 1) || isShort())
        return;
    // Their line counts stay known; only the laid-out lines go.
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        if (it->first < first - qsizetype(kKeptLayouts) / 2 || it->first > last + qsizetype(kKeptLayouts) / 2)
            it = m_layouts.erase(it);
        else
            ++it;
    }
}

bool BubbleText::layOut(const QRect &area)
{
    const qint64 before = m_linesWidth == width() ? m_lines.total() : -1;
    if (m_linesWidth != width())
        resetLines();
    if (isShort()) {
        layOutWhole();
    } else {
        const QRect shown = area & rect();
        if (!shown.isEmpty()) {
            // Blocks above that are laid out move those below: those at the top first, as
            // they come, until the area is covered.
            qsizetype first = m_lines.blockAtLine(shown.top() / m_lineHeight);
            qsizetype i = first;
            for (; i < qsizetype(m_blocks.size()) && m_lines.before(i) * m_lineHeight <= shown.bottom(); ++i)
                if (!m_exact[size_t(i)])
                    layoutOf(i);
            dropFarLayouts(first, i);
        }
    }
    repaintMoved();
    if (m_lines.total() == before)
        return false;
    updateGeometry();
    return true;
}

BubbleText::Anchor BubbleText::anchorAt(int y) const
{
    if (m_linesWidth != width())
        return {};
    const qsizetype block = m_lines.blockAtLine(std::max(0, y) / m_lineHeight);
    return {block, y - int(m_lines.before(block) * m_lineHeight)};
}

int BubbleText::yOf(const Anchor &anchor) const
{
    if (anchor.block < 0 || anchor.block >= qsizetype(m_blocks.size()))
        return 0;
    return int(m_lines.before(anchor.block) * m_lineHeight) + anchor.offset;
}

int BubbleText::heightAt(int width) const
{
    const qint64 lines = [&]() -> qint64 {
        if (width == this->width()) {
            if (m_linesWidth != width)
                const_cast<BubbleText *>(this)->resetLines();
            if (isShort())
                layOutWhole();
            return m_lines.total();
        }
        // At its natural width or wider every paragraph is one line; layouts ask this for
        // the size hint on every change.
        if (width >= sizeHint().width() && !m_beyondLimit)
            return qint64(m_blocks.size());
        if (m_heightElsewhere.first == width)
            return m_heightElsewhere.second;
        qint64 total = 0;
        for (qsizetype i = 0; i < qsizetype(m_blocks.size()); ++i) {
            const Block &block = m_blocks[size_t(i)];
            // A short text exactly, a long one by its blocks' lengths.
            total += isShort() ? std::max(1, makeLayout(i, width)->lineCount())
                               : estimatedLines(block.length, m_charWidth, width);
        }
        m_heightElsewhere = {width, int(std::min<qint64>(total, 1 << 30))};
        return total;
    }();
    return int(std::min<qint64>(lines * m_lineHeight, QWIDGETSIZE_MAX));
}

int BubbleText::heightForWidth(int width) const { return heightAt(width); }

QSize BubbleText::sizeHint() const
{
    // The natural width of the text with one line per paragraph, so a short reply gets a
    // narrow bubble.
    const int ideal = int(std::ceil(m_widest)) + 2;
    return {ideal, heightAt(width())};
}

QSize BubbleText::minimumSizeHint() const { return {kNarrowest, m_lineHeight}; }

void BubbleText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a new width counts the lines anew (and paints them all again); a taller text
    // paints its new part alone.
    if (m_linesWidth != width()) {
        resetLines();
        update();
    }
}

void BubbleText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fontChanged();
}

void BubbleText::fontChanged()
{
    const QFontMetricsF metrics(font());
    m_lineHeight = lineHeight(font(), logicalDpiY());
    m_charWidth = metrics.averageCharWidth();
    m_narrowest = std::max(1.0, std::min({metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u' '),
                                          metrics.horizontalAdvance(u'.')}) /
                                    2);
    resetLines();
    remeasure();
    updateGeometry();
    update();
}

void BubbleText::heightsChangedWhilePainting() const
{
    // Painting laid out a block the transcript had not: its height is told once the paint
    // is over.
    if (m_repairPending)
        return;
    m_repairPending = true;
    QTimer::singleShot(0, this, [this] {
        m_repairPending = false;
        const_cast<BubbleText *>(this)->updateGeometry();
    });
}

void BubbleText::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, palette().color(QPalette::Base));
    if (m_linesWidth != width())
        const_cast<BubbleText *>(this)->resetLines();
    painter.setPen(palette().color(QPalette::Text));
    const qsizetype from = std::min(m_anchor, m_position), to = std::max(m_anchor, m_position);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    const qint64 totalBefore = m_lines.total();
    for (qsizetype i = m_lines.blockAtLine(dirty.top() / m_lineHeight); i < qsizetype(m_blocks.size()); ++i) {
        const int top = int(m_lines.before(i) * m_lineHeight);
        if (top > dirty.bottom())
            break;
        QTextLayout *layout = layoutOf(i);
        QList<QTextLayout::FormatRange> selections;
        const Block &block = m_blocks[size_t(i)];
        if (hasSelection() && to > block.start && from < block.start + block.length) {
            selected.start = int(std::max(from, block.start) - block.start);
            selected.length = int(std::min(to, block.start + block.length) - block.start) - selected.start;
            selections.append(selected);
        }
        // The clip is where the painter draws, as the position is.
        layout->draw(&painter, QPointF(0, top), selections, QRectF(dirty));
    }
    if (m_lines.total() != totalBefore)
        heightsChangedWhilePainting();
    // What moved below the part painted paints again.
    repaintMoved();
}

qsizetype BubbleText::positionAt(QPoint point) const
{
    if (m_blocks.empty())
        return 0;
    const qsizetype index = m_lines.blockAtLine(std::max(0, point.y()) / m_lineHeight);
    QTextLayout *layout = layoutOf(index);
    const Block &block = m_blocks[size_t(index)];
    if (layout->lineCount() == 0)
        return block.start;
    const int top = int(m_lines.before(index) * m_lineHeight);
    const int lineIndex = std::clamp((point.y() - top) / m_lineHeight, 0, layout->lineCount() - 1);
    if (point.y() >= top + layout->lineCount() * m_lineHeight && index + 1 == qsizetype(m_blocks.size()))
        return block.start + block.length;
    const QTextLine line = layout->lineAt(lineIndex);
    return block.start + line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
}

void BubbleText::setSelection(qsizetype anchor, qsizetype position)
{
    if (anchor == m_anchor && position == m_position)
        return;
    const bool had = hasSelection();
    m_anchor = anchor;
    m_position = position;
    if (had || hasSelection())
        update();
}

void BubbleText::clearSelection() { setSelection(-1, -1); }

void BubbleText::selectAll() { setSelection(0, m_text.size()); }

QString BubbleText::selectedText() const
{
    if (!hasSelection())
        return {};
    const qsizetype from = std::min(m_anchor, m_position), to = std::max(m_anchor, m_position);
    return m_text.mid(from, to - from);
}

void BubbleText::copy() const { selection::copy(selectedText(), QClipboard::Clipboard); }

void BubbleText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A third click soon after a double-click takes the whole message.
    if (m_tripleClick.isThirdClick(event->position().toPoint())) {
        m_selecting = false;
        selectAll();
        selection::copy(selectedText(), QClipboard::Selection);
        return;
    }
    const qsizetype at = positionAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier && m_anchor >= 0)
        setSelection(m_anchor, at);
    else
        setSelection(at, at);
    m_selecting = true;
}

void BubbleText::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    setSelection(m_anchor, positionAt(event->position().toPoint()));
}

void BubbleText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    // What is selected with the mouse is the X selection, to paste with the middle button.
    selection::copy(selectedText(), QClipboard::Selection);
}

void BubbleText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer, within its block.
    const qsizetype at = positionAt(event->position().toPoint());
    const auto found = std::upper_bound(m_blocks.begin(), m_blocks.end(), at,
                                        [](qsizetype position, const Block &b) { return position < b.start; });
    const Block &block = *(found == m_blocks.begin() ? found : found - 1);
    const auto [start, end] =
        selection::wordAround(QStringView(m_text).sliced(block.start, block.length), at - block.start);
    setSelection(block.start + start, block.start + end);
    m_selecting = false;
    m_tripleClick.doubleClicked(event->position().toPoint());
    selection::copy(selectedText(), QClipboard::Selection);
}

void BubbleText::keyPressEvent(QKeyEvent *event)
{
    if (selection::handleKey(
            event, [this] { copy(); },
            [this] {
                selectAll();
                selection::copy(selectedText(), QClipboard::Selection);
            }))
        return;
    // Everything else (the page keys, arrows) goes on to the transcript.
    event->ignore();
}

void BubbleText::contextMenuEvent(QContextMenuEvent *event)
{
    selection::popupMenu(this, event->globalPos(), hasSelection(), [this] { copy(); }, [this] { selectAll(); });
}

void BubbleText::updateAccessibleName()
{
    const QString name = text::capped(QStringView(m_text).first(std::min(m_text.size(), 4 * kNameLength)), kNameLength);
    if (name != accessibleName())
        setAccessibleName(name);
}

} // namespace tavro
