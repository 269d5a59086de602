#pragma once

#include "models/ChatAttachment.h"
#include "views/components/ViewColor.h"

#include <QWidget>

namespace tavro {

class ChatBarSymbolButton;

// One pending attachment of the chat bar: its kind's symbol, its name and size, and a
// remove button. A tap elsewhere on the chip asks to reveal the file.
class MiniAttachmentChip final : public QWidget {
    Q_OBJECT
public:
    struct KindSymbol {
        QString name;
        ViewColor color;
        bool operator==(const KindSymbol &) const = default;
    };
    static KindSymbol kindSymbol(ChatAttachment::Kind kind);
    // The chip is always light, so its secondary text is its dark text thinned out, as a
    // light palette's secondary is, whatever the desktop's palette.
    static inline const ViewColor secondary = ViewColor(NamedColor::black).opacity(0.55);

    explicit MiniAttachmentChip(ChatAttachment attachment, QWidget *parent = nullptr);

    const ChatAttachment &attachment() const { return m_attachment; }
    QString sizeText() const { return m_sizeText; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

signals:
    void removePressed();
    void revealPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChatAttachment m_attachment;
    QString m_sizeText;
    QSize m_size;
    ChatBarSymbolButton *m_remove;
    bool m_pressed = false;
};

} // namespace tavro
