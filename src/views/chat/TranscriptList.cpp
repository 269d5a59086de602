#include "views/chat/TranscriptList.h"

#include "AppModel.h"
#include "views/chat/TranscriptScrollArea.h"
#include "views/components/ViewsLog.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// A bubble that has the keyboard focus or a selection stays, wherever it is scrolled to.
bool isInUse(const MessageBubble *bubble)
{
    const QWidget *focus = QApplication::focusWidget();
    return (focus && bubble->isAncestorOf(focus)) || bubble->textView()->hasSelection();
}

// The same message but for its text.
bool sameHead(const ChatMessage &a, const ChatMessage &b)
{
    return a.id == b.id && a.role == b.role && a.createdAt == b.createdAt && a.attachments == b.attachments;
}

// The message without its text.
ChatMessage withoutText(const ChatMessage &message)
{
    ChatMessage head = message;
    head.content = QString();
    return head;
}

} // namespace

TranscriptList::TranscriptList(const AppModel &model, TranscriptScrollArea *transcript, int bottomInset, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_transcript(transcript)
    , m_bottomInset(bottomInset)
{
    setObjectName(u"transcriptList"_s);
    // The rows stay where they are when the list grows: only what is new paints.
    setAttribute(Qt::WA_StaticContents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_frame.setSingleShot(true);
    m_frame.setTimerType(Qt::PreciseTimer);
    m_frame.setInterval(frame);
    connect(&m_frame, &QTimer::timeout, this, [this] {
        if (!m_pending.isEmpty())
            showPending();
    });
    connect(m_transcript->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateBubbles();
        // A scroll paints a frame of its own: what came shows in it (the next a frame's time
        // later), and a reply that grew out of sight shows whole where it is scrolled to.
        if (!m_reflowing && !m_pending.isEmpty() && pendingEndShows())
            showPending();
    });
    // The user's own scroll (the wheel, a key, the bar) ends a move to a message under way:
    // what they scrolled to stays.
    connect(m_transcript->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        if (scrolling())
            m_scrollAnimation->stop();
    });
    connect(m_transcript, &TranscriptScrollArea::edgeRequested, this, &TranscriptList::scrollToEdge);
    connect(&model, &AppModel::messageEdited, this,
            [this](const QUuid &id, bool textGrew) { m_announced = std::pair{id, textGrew}; });
    connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::messages)
            messagesChanged();
    });
    sync(model.messages());
    m_messageCount = model.messages().size();
    if (m_messageCount > 0)
        scrollToMessage(model.messages().last().id);
}

TranscriptList::~TranscriptList()
{
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
}

MessageBubble *TranscriptList::bubble(const QUuid &id) const
{
    const auto it = m_index.constFind(id);
    return it == m_index.cend() ? nullptr : m_rows[*it].bubble;
}

QList<QUuid> TranscriptList::order() const
{
    QList<QUuid> ids;
    ids.reserve(qsizetype(m_rows.size()));
    for (const Row &row : m_rows)
        ids.append(row.message.id);
    return ids;
}

void TranscriptList::messagesChanged()
{
    const auto announced = std::exchange(m_announced, std::nullopt);
    const QList<ChatMessage> &messages = m_model.messages();
    // One message changed in place: that row alone.
    if (announced && messages.size() == m_messageCount && qsizetype(m_rows.size()) == messages.size()) {
        const auto it = m_index.constFind(announced->first);
        if (it != m_index.cend() && messages[*it].id == announced->first) {
            const qsizetype index = *it;
            if (announced->second) {
                // From now on the row keeps none of the text: the model adds to it where it is.
                Row &row = m_rows[size_t(index)];
                if (!row.growing) {
                    row.growing = true;
                    row.message = withoutText(row.message);
                }
                grew(index);
            } else {
                reflow([&] {
                    apply(m_rows[size_t(index)], messages[index]);
                    refreshHeight(index);
                });
            }
            return;
        }
    }
    sync(messages);
    // The number changed, up or down: to the last message.
    const bool counted = messages.size() != m_messageCount;
    m_messageCount = messages.size();
    if (counted && !messages.isEmpty())
        scrollToMessage(messages.last().id);
}

bool TranscriptList::appendOnly(const QList<ChatMessage> &messages)
{
    const qsizetype kept = qsizetype(m_rows.size());
    if (messages.size() < kept)
        return false;
    for (qsizetype i = 0; i < kept; ++i)
        if (m_rows[size_t(i)].message.id != messages[i].id)
            return false;
    for (qsizetype i = kept; i < messages.size(); ++i)
        if (m_index.contains(messages[i].id))
            return false;
    reflow([&] {
        for (qsizetype i = 0; i < kept; ++i) {
            Row &row = m_rows[size_t(i)];
            if (row.growing && sameHead(row.message, messages[i])) {
                // Its text grows on: shown with the next frame.
                grew(i);
            } else if (row.pending || row.growing || !(row.message == messages[i])) {
                apply(row, messages[i]);
                refreshHeight(i);
            }
        }
        for (qsizetype i = kept; i < messages.size(); ++i) {
            if (m_index.contains(messages[i].id)) {
                qCWarning(lcViews) << "a transcript holds one message twice; showing the first";
                continue;
            }
            Row row;
            row.message = messages[i];
            row.shape.update(row.message.content, false);
            row.height = heightOf(row, m_width);
            row.heightAt = m_width;
            m_index.insert(row.message.id, qsizetype(m_rows.size()));
            m_rows.push_back(std::move(row));
        }
        restack(kept);
        m_changed = true;
    });
    return true;
}

void TranscriptList::sync(const QList<ChatMessage> &messages)
{
    // The usual change, a message added at the end: the rows there are stay as they are.
    if (!m_rows.empty() && appendOnly(messages))
        return;
    reflow([&] {
        std::vector<Row> rows;
        rows.reserve(size_t(messages.size()));
        QHash<QUuid, qsizetype> index;
        index.reserve(messages.size());
        std::vector<char> kept(m_rows.size(), 0);
        for (const ChatMessage &message : messages) {
            if (index.contains(message.id)) {
                qCWarning(lcViews) << "a transcript holds one message twice; showing the first";
                continue;
            }
            Row row;
            if (const auto old = m_index.constFind(message.id); old != m_index.cend()) {
                kept[size_t(*old)] = 1;
                row = std::move(m_rows[size_t(*old)]);
                if (row.growing && sameHead(row.message, message))
                    applyGrowth(row, message);
                else if (row.pending || row.growing || !(row.message == message))
                    apply(row, message);
            } else {
                row.message = message;
                row.shape.update(message.content, false);
            }
            index.insert(message.id, qsizetype(rows.size()));
            rows.push_back(std::move(row));
        }
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (!kept[i])
                drop(m_rows[i]);
        m_rows = std::move(rows);
        m_index = std::move(index);
        m_pending.removeIf([this](const QUuid &id) { return !m_index.contains(id); });
        for (Row &row : m_rows) {
            if (row.heightAt != m_width) {
                row.height = heightOf(row, m_width);
                row.heightAt = m_width;
            }
        }
        restack(0);
        m_changed = true;
    });
}

void TranscriptList::apply(Row &row, const ChatMessage &message)
{
    row.message = message;
    row.growing = false;
    row.shape.update(message.content, false);
    if (row.pending) {
        row.pending = false;
        m_pending.removeOne(message.id);
    }
    if (row.bubble) {
        row.bubble->setMessage(message);
        if (!row.bubble->showsWholeText())
            showRestLater(row);
    }
    row.heightAt = -1;
}

void TranscriptList::applyGrowth(Row &row, const ChatMessage &message)
{
    // Measured where it grew, and shown by the bubble; the row keeps none of the text.
    row.shape.update(message.content, true);
    if (row.pending) {
        row.pending = false;
        m_pending.removeOne(message.id);
    }
    if (row.bubble && !row.bubble->grow(message))
        showRestLater(row);
    row.heightAt = -1;
}

const ChatMessage &TranscriptList::source(qsizetype index) const
{
    const QList<ChatMessage> &messages = m_model.messages();
    const Row &row = m_rows[size_t(index)];
    if (index < messages.size() && messages[index].id == row.message.id)
        return messages[index];
    return row.message;
}

void TranscriptList::showRestLater(Row &row)
{
    if (!row.pending) {
        row.pending = true;
        m_pending.append(row.message.id);
    }
    if (!m_frame.isActive())
        m_frame.start(frame);
}

void TranscriptList::grew(qsizetype index)
{
    Row &row = m_rows[size_t(index)];
    if (!row.pending) {
        row.pending = true;
        m_pending.append(row.message.id);
    }
    // At once after a quiet frame; otherwise what comes meanwhile waits for the frame's end.
    if (!m_frame.isActive())
        showPending();
}

void TranscriptList::showPending()
{
    const QList<ChatMessage> &messages = m_model.messages();
    const QList<QUuid> ids = std::exchange(m_pending, {});
    reflow([&] {
        for (const QUuid &id : ids) {
            const auto it = m_index.constFind(id);
            if (it == m_index.cend() || !m_rows[size_t(*it)].pending)
                continue;
            const qsizetype index = *it;
            Row &row = m_rows[size_t(index)];
            row.pending = false;
            // The streamed message is where its row is; anything else was a full change,
            // which showed it already.
            if (index >= messages.size() || messages[index].id != id)
                continue;
            if (row.growing) {
                applyGrowth(row, messages[index]);
            } else if (row.bubble) {
                // A long text given whole: its bubble shows as much more as a frame allows.
                row.message = messages[index];
                row.shape.update(row.message.content, true);
                if (!row.bubble->grow(messages[index]))
                    showRestLater(row);
                row.heightAt = -1;
            } else {
                apply(row, messages[index]);
            }
            refreshHeight(index);
        }
    });
    // Out of sight the text need not keep up with every frame, only the scroll bar moves.
    m_frame.start(pendingEndShows(ids) ? frame : hiddenFrame);
}

bool TranscriptList::pendingEndShows(const QList<QUuid> &ids) const
{
    if (!isVisible())
        return false;
    const QRect visible = visibleArea();
    for (const QUuid &id : ids) {
        const auto it = m_index.constFind(id);
        if (it == m_index.cend())
            continue;
        // A reply grows at its bottom edge, and the next line may come into view there.
        const Row &row = m_rows[size_t(*it)];
        const int bottom = row.top + row.height;
        if (bottom >= visible.top() && bottom - hiddenFrameReach <= visible.bottom())
            return true;
    }
    return false;
}

int TranscriptList::heightOf(const Row &row, int width) const
{
    return row.bubble ? row.bubble->heightForWidth(width) : m_estimate.height(row.message, row.shape, width);
}

void TranscriptList::refreshHeight(qsizetype index)
{
    Row &row = m_rows[size_t(index)];
    setRowHeight(index, heightOf(row, m_width));
    row.heightAt = m_width;
}

void TranscriptList::setRowHeight(qsizetype index, int height)
{
    Row &row = m_rows[size_t(index)];
    if (row.bubble && row.bubble->geometry() != QRect(0, row.top, m_width, height)) {
        row.bubble->setGeometry(0, row.top, m_width, height);
        m_changed = true;
    }
    if (height == row.height)
        return;
    row.height = height;
    m_changed = true;
    restack(index + 1);
}

void TranscriptList::restack(qsizetype from)
{
    if (from >= qsizetype(m_rows.size()))
        return;
    int top = from == 0 ? 0 : m_rows[size_t(from - 1)].top + m_rows[size_t(from - 1)].height + spacing;
    for (size_t i = size_t(from); i < m_rows.size(); ++i) {
        m_rows[i].top = top;
        top += m_rows[i].height + spacing;
    }
    for (const QUuid &id : std::as_const(m_built)) {
        const qsizetype index = m_index.value(id, -1);
        if (index < from)
            continue;
        const Row &row = m_rows[size_t(index)];
        const QRect place(0, row.top, m_width, row.height);
        if (row.bubble->geometry() != place)
            row.bubble->setGeometry(place);
    }
}

int TranscriptList::totalHeight() const { return m_rows.empty() ? 0 : m_rows.back().top + m_rows.back().height; }

qsizetype TranscriptList::rowAt(int y) const
{
    // The first row whose bottom (with the space after it) is below y.
    const auto it = std::partition_point(m_rows.begin(), m_rows.end(),
                                         [y](const Row &row) { return row.top + row.height + spacing <= y; });
    return std::min(qsizetype(it - m_rows.begin()), qsizetype(m_rows.size()) - 1);
}

QRect TranscriptList::visibleArea() const
{
    QWidget *viewport = m_transcript->viewport();
    if (!viewport->isAncestorOf(this))
        return rect();
    return QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size());
}

bool TranscriptList::scrolling() const
{
    return m_scrollAnimation && m_scrollAnimation->state() == QAbstractAnimation::Running;
}

void TranscriptList::reflow(const std::function<void()> &change)
{
    if (m_reflowing) {
        change();
        return;
    }
    m_reflowing = true;
    m_changed = false;
    m_heightAtOtherWidth.reset();
    // What shows at the top of the visible part, to keep it there.
    std::optional<std::pair<QUuid, int>> anchor;
    // Inside a long text, the line there: the blocks above it may be measured anew.
    std::optional<BubbleText::Anchor> textAnchor;
    const QRect visible = visibleArea();
    QScrollBar *bar = m_transcript->verticalScrollBar();
    // The message last scrolled to, its end still at the bottom edge, while its text given
    // whole comes in a frame at a time or is measured where it shows: its end stays there,
    // rather than what shows at the top. (A change of a message keeps the position.)
    bool held = false;
    if (m_endHeld && !m_resizing) {
        if (const auto it = m_index.constFind(*m_endHeld); it != m_index.cend()) {
            const Row &row = m_rows[size_t(*it)];
            const bool comingIn = row.bubble && (m_measuring || !row.bubble->showsWholeText());
            held = !row.growing && comingIn &&
                   (scrolling() ? m_lastScrollTarget == m_endHeld : bar->value() == scrollTarget(row));
        }
    }
    if (!held && !m_resizing && !scrolling() && !m_rows.empty() && visible.top() > 0 &&
        visible.top() < totalHeight()) {
        const Row &row = m_rows[size_t(rowAt(visible.top()))];
        anchor = std::pair{row.message.id, visible.top() - row.top};
        if (row.bubble)
            textAnchor = row.bubble->anchorAt(visible.top() - row.top);
    }
    // While scrolling to a message, where that message starts: rows above it that change
    // move the end of the scroll with them (its own growth does not).
    std::optional<int> targetTop;
    if (scrolling() && m_lastScrollTarget) {
        if (const auto it = m_index.constFind(*m_lastScrollTarget); it != m_index.cend())
            targetTop = m_rows[size_t(*it)].top;
    }
    const int before = totalHeight();
    change();
    if (totalHeight() != before) {
        updateGeometry();
        // Within a resize the transcript is being laid out already, and asks again.
        if (!m_resizing)
            m_transcript->fitContent();
    }
    if (held) {
        if (const auto it = m_index.constFind(*m_endHeld); it != m_index.cend()) {
            const int end = scrollTarget(m_rows[size_t(*it)]);
            if (scrolling())
                m_scrollAnimation->setEndValue(end);
            else if (bar->value() != end)
                bar->setValue(end);
        }
    } else if (anchor) {
        if (const auto it = m_index.constFind(anchor->first); it != m_index.cend()) {
            const Row &row = m_rows[size_t(*it)];
            const int offset = textAnchor && row.bubble ? row.bubble->yOf(*textAnchor) : anchor->second;
            const int shift = row.top + offset - visibleArea().top();
            if (shift != 0)
                bar->setValue(bar->value() + shift);
        }
    } else if (targetTop && scrolling()) {
        const auto it = m_index.constFind(*m_lastScrollTarget);
        const int moved = it == m_index.cend() ? 0 : m_rows[size_t(*it)].top - *targetTop;
        if (moved != 0)
            m_scrollAnimation->setEndValue(std::clamp(m_scrollAnimation->endValue().toInt() + moved, bar->minimum(),
                                                      bar->maximum()));
    }
    m_reflowing = false;
    if (m_changed)
        updateBubbles();
}

void TranscriptList::updateBubbles()
{
    if (m_reflowing || m_buildDepth > 2 || !isVisible() || m_width <= 0 || m_rows.empty())
        return;
    const QRect visible = visibleArea();
    const int margin = int(m_transcript->viewport()->height() * buildMargin);
    for (const QUuid &id : QList<QUuid>(m_built)) {
        Row &row = m_rows[size_t(m_index.value(id))];
        const bool far = row.top + row.height < visible.top() - 2 * margin || row.top > visible.bottom() + 2 * margin;
        if (far && !isInUse(row.bubble))
            drop(row);
    }
    buildIn(visible.top() - margin, visible.bottom() + margin);
    layOutShown();
}

void TranscriptList::layOutShown()
{
    if (m_reflowing || m_buildDepth > 2 || !isVisible() || m_width <= 0 || m_rows.empty())
        return;
    ++m_buildDepth;
    // What shows and a little beyond, so that a scroll of a few lines finds it laid out.
    const int reach = int(m_transcript->viewport()->height() * buildMargin / 2);
    m_measuring = true;
    reflow([&] {
        const QRect area = visibleArea().adjusted(0, -reach, 0, reach);
        for (const QUuid &id : QList<QUuid>(m_built)) {
            const qsizetype index = m_index.value(id);
            Row &row = m_rows[size_t(index)];
            const QRect place(0, row.top, m_width, row.height);
            if (!place.intersects(area))
                continue;
            if (row.bubble->layOut(area.translated(0, -row.top)))
                refreshHeight(index);
        }
    });
    m_measuring = false;
    --m_buildDepth;
}

void TranscriptList::buildIn(int top, int bottom)
{
    ++m_buildDepth;
    reflow([&] {
        for (qsizetype i = rowAt(top); i < qsizetype(m_rows.size()) && m_rows[size_t(i)].top <= bottom; ++i)
            if (!m_rows[size_t(i)].bubble)
                build(i);
    });
    --m_buildDepth;
}

void TranscriptList::buildUpTo(qsizetype index, int height)
{
    ++m_buildDepth;
    reflow([&] {
        if (index + 1 < qsizetype(m_rows.size()) && !m_rows[size_t(index + 1)].bubble)
            build(index + 1);
        const Row &row = m_rows[size_t(index)];
        for (qsizetype i = index; i >= 0; --i) {
            if (!m_rows[size_t(i)].bubble)
                build(i);
            if (row.top + row.height - m_rows[size_t(i)].top >= height)
                break;
        }
    });
    --m_buildDepth;
}

void TranscriptList::build(qsizetype index)
{
    Row &row = m_rows[size_t(index)];
    auto *bubble = new MessageBubble(source(index), this);
    connect(bubble, &MessageBubble::revealRequested, this, &TranscriptList::revealRequested);
    row.bubble = bubble;
    m_built.append(row.message.id);
    // Shown at its width first (a hidden widget hears of its size only when shown), so
    // its text is laid out there and measuring it lays nothing out again.
    bubble->setGeometry(0, row.top, m_width, std::max(1, row.height));
    bubble->show();
    // A very long text shows frame by frame from its start.
    if (!bubble->showsWholeText())
        showRestLater(row);
    refreshHeight(index);
    m_changed = true;
}

void TranscriptList::drop(Row &row)
{
    if (!row.bubble)
        return;
    // Without its bubble the row is measured by its message: the model's as it is now.
    if (row.pending) {
        const qsizetype index = m_index.value(row.message.id, -1);
        if (index >= 0) {
            const ChatMessage &message = source(index);
            if (!row.growing)
                row.message = message;
            row.shape.update(message.content, row.growing);
        }
        row.pending = false;
        m_pending.removeOne(row.message.id);
    }
    m_built.removeOne(row.message.id);
    // Later: the bubble may be handling the event that scrolled it away.
    row.bubble->hide();
    row.bubble->deleteLater();
    row.bubble = nullptr;
    m_changed = true;
}

int TranscriptList::scrollTarget(const Row &row) const
{
    QScrollBar *bar = m_transcript->verticalScrollBar();
    const int bottom = mapTo(m_transcript->widget(), QPoint(0, row.top + row.height)).y() + m_bottomInset;
    return std::clamp(bottom - m_transcript->viewport()->height(), bar->minimum(), bar->maximum());
}

void TranscriptList::scrollToMessage(const QUuid &id)
{
    m_lastScrollTarget = id;
    ++m_scrollCount;
    // Once the change under way has been laid out.
    QTimer::singleShot(0, this, [this, id] { startScroll(id); });
}

void TranscriptList::startScroll(const QUuid &id)
{
    if (!m_index.contains(id))
        return;
    m_endHeld = id;
    if (!isVisible()) {
        m_scrollOnShow = id;
        return;
    }
    const int target = prepareEnd(m_index.value(id));
    QScrollBar *bar = m_transcript->verticalScrollBar();
    const int viewport = m_transcript->viewport()->height();
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    // From at most a viewport away: further, the way would be no more than a blur.
    const int from = std::clamp(bar->value(), target - viewport, target + viewport);
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(int(scrollDuration.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(target);
    m_scrollAnimation = animation;
    // Started before it moves anything, so that bubbles built on the way that move the
    // message move the end with it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

int TranscriptList::prepareEnd(qsizetype index)
{
    m_transcript->fitContent();
    const int viewport = m_transcript->viewport()->height();
    // Built and measured first so that the end stays put: upwards from the message, as
    // what is built above it moves it down; then, for a message near the top, what shows
    // below it.
    buildUpTo(index, viewport);
    const int listTop = mapTo(m_transcript->widget(), QPoint(0, 0)).y();
    const int end = scrollTarget(m_rows[size_t(index)]) - listTop;
    buildIn(end, end + viewport);
    return scrollTarget(m_rows[size_t(index)]);
}

void TranscriptList::scrollToEdge(Qt::Edge edge)
{
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    QScrollBar *bar = m_transcript->verticalScrollBar();
    if (edge != Qt::BottomEdge || m_rows.empty() || !isVisible()) {
        bar->setValue(edge == Qt::BottomEdge ? bar->maximum() : bar->minimum());
        return;
    }
    const qsizetype last = qsizetype(m_rows.size()) - 1;
    const int target = prepareEnd(last);
    // Its text still coming in keeps its end there.
    m_endHeld = m_rows[size_t(last)].message.id;
    bar->setValue(target);
}

int TranscriptList::heightForWidth(int width) const
{
    if (width == m_width || m_rows.empty())
        return totalHeight();
    // Asked while the width is changing: the built bubbles measured at that width, the
    // others estimated, as the list will have them once it is that wide.
    if (m_heightAtOtherWidth && m_heightAtOtherWidth->first == width)
        return m_heightAtOtherWidth->second;
    int total = 0;
    for (const Row &row : m_rows)
        total += heightOf(row, width) + spacing;
    total -= spacing;
    m_heightAtOtherWidth = std::pair{width, total};
    return total;
}

QSize TranscriptList::sizeHint() const { return {m_width > 0 ? m_width : 400, totalHeight()}; }

bool TranscriptList::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // A bubble's parts changed their size.
        reflow([&] {
            for (const QUuid &id : QList<QUuid>(m_built))
                refreshHeight(m_index.value(id));
        });
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        m_estimate = MessageBubble::Estimate();
        reflow([&] {
            for (Row &row : m_rows)
                row.heightAt = -1;
            for (size_t i = 0; i < m_rows.size(); ++i)
                refreshHeight(qsizetype(i));
        });
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TranscriptList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() == m_width) {
        // Taller or shorter only: the visible part may need more bubbles.
        updateBubbles();
        return;
    }
    m_resizing = true;
    reflow([&] {
        m_width = width();
        for (Row &row : m_rows) {
            if (row.bubble)
                row.bubble->resize(m_width, std::max(1, row.bubble->height()));
            row.height = heightOf(row, m_width);
            row.heightAt = m_width;
        }
        restack(0);
        m_changed = true;
    });
    m_resizing = false;
}

void TranscriptList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateBubbles();
    if (!m_pending.isEmpty())
        showPending();
    // A scroll asked for while hidden: straight there, nobody saw the way.
    if (const auto id = std::exchange(m_scrollOnShow, std::nullopt)) {
        QTimer::singleShot(0, this, [this, id = *id] {
            const auto it = m_index.constFind(id);
            if (it == m_index.cend())
                return;
            m_transcript->fitContent();
            m_transcript->verticalScrollBar()->setValue(scrollTarget(m_rows[size_t(*it)]));
        });
    }
}

} // namespace tavro
