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

    void setText(const QString &text);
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

    // Updates only what differs from the message shown, at once.
    void setMessage(const ChatMessage &message);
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
};

} // namespace tavro
