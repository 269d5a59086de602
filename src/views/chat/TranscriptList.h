#pragma once

#include "models/ChatMessage.h"
#include "views/chat/MessageBubble.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QPropertyAnimation;

namespace tavro {

class AppModel;
class TranscriptScrollArea;

// The transcript's messages, a bubble per message keyed by its id, built only for the
// messages in or near the visible part of the transcript; the others are known by their
// height (measured while they were built, estimated until then). Appending a message
// builds one bubble and leaves the others; a reply that grows shows what came at most
// once a display frame, in its own bubble alone (and less often while its end is out of
// sight). Follows the model's messages by itself, and scrolls the transcript to the last
// message whenever their number changes.
class TranscriptList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 12;
    // Bubbles are built this many viewport heights beyond the visible part, and kept up to
    // twice as far.
    static constexpr qreal buildMargin = 1.0;
    // The shortest time between two showings of a growing text: 60 a second at most.
    static constexpr std::chrono::milliseconds frame{17};
    // While the end of a growing message is out of sight (below the visible part, or the
    // list hidden), it shows what came this often.
    static constexpr std::chrono::milliseconds hiddenFrame{100};
    static constexpr std::chrono::milliseconds scrollDuration{220};

    // `transcript` shows the list; `bottomInset` is what its content keeps below the list.
    TranscriptList(const AppModel &model, TranscriptScrollArea *transcript, int bottomInset, QWidget *parent = nullptr);
    ~TranscriptList() override;

    // The bubble of a message, when it is built.
    MessageBubble *bubble(const QUuid &id) const;
    // Every message's id, in order, built or not.
    QList<QUuid> order() const;
    int builtCount() const { return int(m_built.size()); }

    // Scrolls so that the message's bottom edge meets the bottom of the visible area, with
    // the 0.22 s ease-out, once the change under way has been laid out; the bubbles where
    // it ends are built first.
    void scrollToMessage(const QUuid &id);
    // At once to the transcript's start, or to its end: the last message's bottom edge at
    // the bottom of the visible part, built and measured first so that it ends there.
    void scrollToEdge(Qt::Edge edge);
    // The message the transcript last scrolled to, and how many scrolls it started.
    std::optional<QUuid> lastScrollTarget() const { return m_lastScrollTarget; }
    int scrollCount() const { return m_scrollCount; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

Q_SIGNALS:
    void revealRequested(const tavro::ChatAttachment &attachment);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Row {
        // The message; without its text while the model's text grows (the model's is read
        // then, never copied: a copy would make the model copy all of it for every piece).
        ChatMessage message;
        TextShape shape;      // of the text, for the height without a bubble
        int top = 0;
        int height = 0;
        int heightAt = -1;    // the width `height` holds for, measured or estimated
        bool pending = false; // the model's text has grown past what shows
        bool growing = false; // the model's text grows where it is
        MessageBubble *bubble = nullptr;
    };

    void messagesChanged();
    void sync(const QList<ChatMessage> &messages);
    // The messages are the rows' and more after them: those added, the others updated
    // where they changed. False, and nothing done, otherwise.
    bool appendOnly(const QList<ChatMessage> &messages);
    void grew(qsizetype index);
    void showPending();
    // The growing end of one of these messages (by default the pending ones) is in sight.
    bool pendingEndShows(const QList<QUuid> &ids) const;
    bool pendingEndShows() const { return pendingEndShows(m_pending); }
    // How far below the visible part a growing end counts as in sight: its next lines.
    static constexpr int hiddenFrameReach = 60;
    // The row shows `message` from now on.
    void apply(Row &row, const ChatMessage &message);
    // The row's message is the model's, whose text grew.
    void applyGrowth(Row &row, const ChatMessage &message);
    // The model's message of a row (its text too, while it grows).
    const ChatMessage &source(qsizetype index) const;
    // The row's bubble shows the rest of its text in the next frames.
    void showRestLater(Row &row);

    // Runs a change of rows, then brings the rest in line: the list's height and the
    // transcript's, the scroll position (what showed at the top of the visible part stays
    // there, unless the transcript is scrolling to a message) and the bubbles needed.
    void reflow(const std::function<void()> &change);
    void setRowHeight(qsizetype index, int height);
    // Measured by its bubble, else estimated, at `width`.
    int heightOf(const Row &row, int width) const;
    void refreshHeight(qsizetype index);
    // Positions from `from` on, and the built bubbles there.
    void restack(qsizetype from);
    void updateBubbles();
    // The built bubbles lay out what of their text shows.
    void layOutShown();
    void buildIn(int top, int bottom);
    // The row, the one after it and those above it up to `height` over its bottom edge:
    // what shows when the row's bottom meets the bottom of the visible part.
    void buildUpTo(qsizetype index, int height);
    void build(qsizetype index);
    void drop(Row &row);
    // What the transcript shows, in the list's coordinates.
    QRect visibleArea() const;
    qsizetype rowAt(int y) const;
    int totalHeight() const;
    int scrollTarget(const Row &row) const;
    void startScroll(const QUuid &id);
    // Builds what shows once the row's bottom edge meets the bottom of the visible part, and
    // gives the scroll position where it does.
    int prepareEnd(qsizetype index);
    bool scrolling() const;

    const AppModel &m_model;
    TranscriptScrollArea *m_transcript;
    int m_bottomInset;
    std::vector<Row> m_rows;
    QHash<QUuid, qsizetype> m_index;
    QList<QUuid> m_built;
    QList<QUuid> m_pending;
    qsizetype m_messageCount = 0;
    // The change the model announced just before its next change of the messages.
    std::optional<std::pair<QUuid, bool>> m_announced;
    QTimer m_frame;
    int m_width = 0;
    bool m_reflowing = false;
    // The rows near what shows are being laid out, which changes no message.
    bool m_measuring = false;
    // A row changed its height or its bubble since the reflow began.
    bool m_changed = false;
    bool m_resizing = false;
    int m_buildDepth = 0;
    QPointer<QPropertyAnimation> m_scrollAnimation;
    std::optional<QUuid> m_scrollOnShow;
    std::optional<QUuid> m_lastScrollTarget;
    // The message last scrolled to: while its end is at the bottom edge and its text given
    // whole comes in or is measured where it shows, the end stays there.
    std::optional<QUuid> m_endHeld;
    int m_scrollCount = 0;
    MessageBubble::Estimate m_estimate;
    mutable std::optional<std::pair<int, int>> m_heightAtOtherWidth;
};

} // namespace tavro
