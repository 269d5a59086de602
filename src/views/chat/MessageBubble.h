#pragma once

#include "models/ChatMessage.h"
#include "views/chat/BubbleText.h"
#include "views/chat/TextShape.h"
#include "views/components/ViewColor.h"

#include <QWidget>

#include <optional>

namespace tavro {

class AdaptiveGridLayout;
class AttachmentChip;
class ElidingLabel;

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

    // Updates what differs from the message shown; of a very long text, as much as a
    // frame's share of time allows (the next setMessage or grow with it goes on).
    void setMessage(const ChatMessage &message);
    // The same message with its text grown, shown as far as a frame's share of time allows;
    // true when all of it shows.
    bool grow(const ChatMessage &message);
    bool showsWholeText() const { return m_showsWholeText; }
    // The message as it shows. The bubble keeps no copy of the text it was given, only
    // what shows: a reply that grows where it is kept is never copied for it.
    ChatMessage message() const;

    // Lays out what of the text falls within `area` (in the bubble's coordinates), so that
    // it shows as laid out; true when the bubble's height changed.
    bool layOut(const QRect &area);
    // A place in the text at `y`, which keeps its line when what is above it is measured
    // anew; none outside the text.
    std::optional<BubbleText::Anchor> anchorAt(int y) const;
    int yOf(const BubbleText::Anchor &anchor) const;

    // The height of the bubble at a width, without laying anything out when the width is
    // the one it has.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // A bubble's height at a width from the message alone, for the messages not built.
    class Estimate {
    public:
        Estimate();
        // `shape` is the message's text's.
        int height(const ChatMessage &message, const TextShape &shape, int width) const;

    private:
        qreal m_charWidth;
        int m_line;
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
    void updateAccessibleName();

    // The message without its text: the text shows in m_text.
    ChatMessage m_head;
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
