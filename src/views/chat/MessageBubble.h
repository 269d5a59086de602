#pragma once

#include "models/ChatMessage.h"
#include "views/components/ViewColor.h"

#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace tavro {

class AdaptiveGridLayout;
class AttachmentChip;
class ElidingLabel;
class RoundedPanel;

// A message's text: plain, selectable, wrapped, as tall as it needs. A text that grows by
// a suffix (a streamed reply) gets only the suffix appended, so a token costs the same at
// the end of a long reply as at its start.
class BubbleText final : public QTextEdit {
    Q_OBJECT
public:
    explicit BubbleText(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void applyLineSpacing(int fromBlock);
    // The height with one line per paragraph, without laying the text out.
    qreal unwrappedHeight() const;
    // The widest paragraph, kept as the text grows so a token never measures all of it.
    void measureParagraphs(qsizetype from);

    QString m_text;
    qreal m_widestEarlier = 0;
    qreal m_widest = 0;
    qsizetype m_lastParagraphStart = 0;
    mutable bool m_measuring = false;
    mutable qreal m_lineHeight = -1;
    mutable qreal m_heightBase = 0;
};

// One message of the transcript: the speaker's label, the text and the attachments' grid,
// on the right for the user and after the assistant's icon for everyone else.
class MessageBubble final : public QWidget {
    Q_OBJECT
public:
    struct RoleLook {
        QString label;
        ViewColor background;
        bool trailing;
    };
    static RoleLook roleLook(ChatMessage::Role role);

    explicit MessageBubble(const ChatMessage &message, QWidget *parent = nullptr);

    // Updates only what differs from the message shown. A text that grows (a streamed
    // reply) shows at once when it has not changed for a frame, otherwise with the next
    // frame, so a burst of tokens costs one layout and one repaint a frame.
    void setMessage(const ChatMessage &message);
    static constexpr int textFrameMs = 16;
    const ChatMessage &message() const { return m_message; }

    ElidingLabel *roleLabel() const { return m_role; }
    BubbleText *textView() const { return m_text; }
    RoundedPanel *bubble() const { return m_bubble; }
    QList<AttachmentChip *> chips() const { return m_chips; }
    QWidget *attachmentGrid() const { return m_grid; }

Q_SIGNALS:
    void revealRequested(const tavro::ChatAttachment &attachment);

private:
    void applyRole();
    void rebuildAttachments();
    void showText();

    ChatMessage m_message;
    QWidget *m_leading = nullptr;
    RoundedPanel *m_bubble;
    ElidingLabel *m_role;
    BubbleText *m_text;
    QWidget *m_grid;
    AdaptiveGridLayout *m_gridLayout;
    QList<AttachmentChip *> m_chips;
    QTimer m_textFrame;
    bool m_textPending = false;
};

} // namespace tavro
