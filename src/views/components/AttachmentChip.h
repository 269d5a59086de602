#pragma once

#include "models/ChatAttachment.h"
#include "views/components/KeyboardButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/ViewColor.h"

namespace tavro {

class ElidingLabel;
class SymbolView;
class Workspace;

// Shows a local attachment in the file manager; any other is logged and left alone.
void revealAttachment(Workspace &workspace, const ChatAttachment &attachment);

// The small round "xmark" button that removes a pending attachment.
class AttachmentRemoveButton final : public KeyboardButton {
    Q_OBJECT
public:
    explicit AttachmentRemoveButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One attachment: its kind's symbol, its name, kind and size, "Vision-ready" for a photo
// small enough to be sent as an image, and a remove button where removal is allowed. A
// click anywhere else asks to reveal the file.
class AttachmentChip final : public RoundedPanel {
    Q_OBJECT
public:
    // Photos up to this size are sent to the provider as images.
    static constexpr qint64 visionByteLimit = 4'000'000;

    struct KindLook {
        QString symbol;
        NamedColor color;
        bool usesSecondary = false;
    };
    static KindLook kindLook(ChatAttachment::Kind kind);
    static bool isVisionReady(const ChatAttachment &attachment);
    // "Photo • 2 KB".
    static QString detailText(const ChatAttachment &attachment);

    AttachmentChip(const ChatAttachment &attachment, bool canRemove, QWidget *parent = nullptr);

    void setAttachment(const ChatAttachment &attachment);
    const ChatAttachment &attachment() const { return m_attachment; }

    ElidingLabel *nameLabel() const { return m_name; }
    ElidingLabel *detailLabel() const { return m_detail; }
    ElidingLabel *visionLabel() const { return m_vision; }
    AttachmentRemoveButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested();
    void revealRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChatAttachment m_attachment;
    SymbolView *m_symbol;
    ElidingLabel *m_name;
    ElidingLabel *m_detail;
    ElidingLabel *m_vision;
    AttachmentRemoveButton *m_remove = nullptr;
    bool m_pressed = false;
};

} // namespace tavro
