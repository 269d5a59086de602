#pragma once

#include "models/ChatAttachment.h"

#include <QList>
#include <QScrollArea>
#include <QUuid>

class QHBoxLayout;

namespace tavro {

class MiniAttachmentChip;
class Workspace;

// The strip of pending attachments above the command bar: one chip per attachment, in
// order, scrolling sideways without scroll bars. A chip's tap shows its file in the file
// manager; its remove button asks the owner to drop that attachment.
class MiniAttachmentTray final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int trayWidth = 470;
    static constexpr int trayHeight = 44;

    explicit MiniAttachmentTray(Workspace &workspace, QWidget *parent = nullptr);

    // Keeps the chips of unchanged attachments, so a change repaints only what changed.
    void setAttachments(const QList<ChatAttachment> &attachments);
    QList<MiniAttachmentChip *> chips() const { return m_chips; }

signals:
    // Every pending attachment with this id is to go (chatbar::removingAttachment).
    void removeRequested(const QUuid &id);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    MiniAttachmentChip *makeChip(const ChatAttachment &attachment);
    void reveal(const ChatAttachment &attachment);

    Workspace &m_workspace;
    QWidget *m_row;
    QHBoxLayout *m_layout;
    QList<MiniAttachmentChip *> m_chips;
};

} // namespace tavro
