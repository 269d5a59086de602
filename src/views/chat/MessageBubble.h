#pragma once

#include "models/ChatMessage.h"
#include "views/components/ViewColor.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include <limits>

namespace tavro {

class AdaptiveGridLayout;
class AttachmentChip;
class ElidingLabel;

// A message's text: plain, selectable, wrapped, as tall as it needs. A text that grows by
// a suffix (a streamed reply) gets only the suffix appended, so a token costs the same at
// the end of a long reply as at its start.
class BubbleText final : public QTextEdit {
    Q_OBJECT
public:
    explicit BubbleText(QWidget *parent = nullptr);

    // Shows all of `text` at once.
    void setText(const QString &text);
    // Shows as much of `text` as `budget` more characters allow, and tells whether that is
    // all of it. A text that begins with what shows (a reply growing) adds to it; any other
    // replaces it; with `growing` the caller vouches that it began so, and only its end is
    // looked at. The text is copied, so the caller's can grow without being copied.
    bool show(QStringView text, qsizetype budget, bool growing);
    // What this machine lays out in a frame's share of time (a few milliseconds).
    static qsizetype frameBudget();
    // What shows.
    QString text() const { return m_text; }
    // The widest the text is ever shown: paragraphs are measured only this far, so a long
    // one costs no more than a short one.
    void setMeasureLimit(qreal limit);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The height of one line of this text and what a document adds once, laid out as a
    // bubble lays its text out.
    struct LineMetrics {
        qreal line = 0;
        qreal base = 0;
    };
    static LineMetrics lineMetrics(const QFont &font, int dpiY);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLineSpacing(int fromBlock);
    // The height with one line per paragraph, without laying the text out.
    qreal unwrappedHeight() const;
    // The widest paragraph, kept as the text grows so a token never measures all of it.
    void measureParagraphs(qsizetype from);

    // The time of a frame that goes to laying out more of a long text, and how many
    // characters a millisecond that has been here.
    static constexpr double kFrameWork = 10;
    static inline double s_charsPerMs = 4000;

    QString m_text;
    QTextCursor m_end;
    qreal m_limit = std::numeric_limits<qreal>::infinity();
    bool m_beyondLimit = false;
    qreal m_widestEarlier = 0;
    qreal m_widest = 0;
    qsizetype m_lastParagraphStart = 0;
    mutable bool m_measuring = false;
};

// One message of the transcript: the speaker's label, the text and the attachments' grid
// on the role's rounded background, on the right for the user and after the assistant's
// icon for everyone else. It places its parts itself and paints its background and icon,
// so a growing text repaints only what it changed: the new lines, and the bottom edge
// with the icon when the bubble grows taller.
class MessageBubble final : public QWidget {
    Q_OBJECT
public:
    struct RoleLook {
        QString label;
        ViewColor background;
        bool trailing;
    };
    static RoleLook roleLook(ChatMessage::Role role);
    static constexpr int iconSize = 26;

    explicit MessageBubble(const ChatMessage &message, QWidget *parent = nullptr);

    // Updates what differs from the message shown, at once; of a very long text, as much as
    // a frame's share of time lays out (showMore goes on).
    void setMessage(const ChatMessage &message);
    // The same message with its text grown, shown as far as a frame's share of time allows;
    // true when all of it shows. Its text is not kept: message() has the text as last set,
    // textView() what shows.
    bool grow(const ChatMessage &message);
    // Shows more of a text that did not show whole yet; true once it does.
    bool showMore();
    bool showsWholeText() const { return m_showsWholeText; }
    const ChatMessage &message() const { return m_message; }

    // The height of the bubble at a width, without laying anything out when the width is
    // the one it has.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // A bubble's height at a width from the message alone, for the messages not built.
    class Estimate {
    public:
        Estimate();
        int height(const ChatMessage &message, int width) const;

    private:
        qreal m_charWidth;
        BubbleText::LineMetrics m_lines;
        int m_label;
    };

    ElidingLabel *roleLabel() const { return m_role; }
    BubbleText *textView() const { return m_text; }
    QList<AttachmentChip *> chips() const { return m_chips; }
    QWidget *attachmentGrid() const { return m_grid; }
    // Where the rounded background is, and the assistant's icon (empty for the user).
    QRect bubbleRect() const { return m_places.bubble; }
    QRect avatarRect() const { return m_places.avatar; }

Q_SIGNALS:
    void revealRequested(const tavro::ChatAttachment &attachment);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Places {
        QRect bubble, label, text, grid, avatar;
        int height = 0;
    };
    // Where everything goes at `width`; `settle` first gives the text that width, so its
    // height is the one it lays out at.
    Places placesAt(int width, bool settle) const;
    // The widest the text may be in a bubble `width` wide.
    int widestText(int width) const;
    void place();
    void applyRole();
    void fillTextBackground();
    void rebuildAttachments();

    ChatMessage m_message;
    RoleLook m_look;
    ElidingLabel *m_role;
    BubbleText *m_text;
    QWidget *m_grid;
    AdaptiveGridLayout *m_gridLayout;
    QList<AttachmentChip *> m_chips;
    Places m_places;
    bool m_showsWholeText = true;
};

} // namespace tavro
