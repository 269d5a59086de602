/*
 * Keeps a sideways-scrolling strip of chips in line with a list of attachments. Each new list is
 * matched against the present chips, so those whose attachment is unchanged are kept and only the
 * rest are made or dropped. A chip's remove press goes out as a signal with the attachment's id,
 * whereas a reveal is handled here through the workspace.
 */
#include "views/chatbar/ChatBarAttachmentTray.h"

#include "platform/Workspace.h"
#include "views/components/AttachmentChip.h"
#include "views/chatbar/ChatBarAttachmentChip.h"
#include "views/components/WheelGuard.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

namespace tavro {


MiniAttachmentTray::MiniAttachmentTray(Workspace &workspace, QWidget *parent)
    : QScrollArea(parent)
    , m_workspace(workspace)
    , m_row(new QWidget)
    , m_layout(new QHBoxLayout(m_row))
{
    setFixedSize(trayWidth, trayHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    m_layout->setContentsMargins(2, 0, 2, 0);
    m_layout->setSpacing(8);
    m_row->resize(0, trayHeight);
    setWidget(m_row);
    // setWidget turns the filled background on; the strip shows what lies behind it.
    m_row->setAutoFillBackground(false);
    // The row keeps the size given to it, which setAttachments() must therefore set.
    setWidgetResizable(false);
}

MiniAttachmentChip *MiniAttachmentTray::makeChip(const ChatAttachment &attachment)
{
    auto *chip = new MiniAttachmentChip(attachment, m_row);
    const QUuid id = attachment.id;
    connect(chip, &MiniAttachmentChip::removePressed, this, [this, id] { emit removeRequested(id); });
    connect(chip, &MiniAttachmentChip::revealPressed, this, [this, chip] { reveal(chip->attachment()); });
    return chip;
}

void MiniAttachmentTray::setAttachments(const QList<ChatAttachment> &attachments)
{
    QList<MiniAttachmentChip *> unused = m_chips;
    QList<MiniAttachmentChip *> chips;
    chips.reserve(attachments.size());
    for (const ChatAttachment &a : attachments) {
        // A matched chip leaves the unused list, so two equal attachments get two chips instead of
        // sharing one.
        const auto kept = std::ranges::find_if(unused, [&](MiniAttachmentChip *c) { return c->attachment() == a; });
        if (kept != unused.end()) {
            chips.append(*kept);
            unused.erase(kept);
        } else {
            chips.append(makeChip(a));
        }
    }
    // Same chips in the same order: nothing to lay out. A removal or reordering makes the lists
    // differ.
    if (chips == m_chips)
        return;
    // All chips are taken out and added again, which is what puts kept ones in their new order.
    for (MiniAttachmentChip *chip : std::as_const(m_chips))
        m_layout->removeWidget(chip);
    // Later: the chip may be the one whose remove button is being handled.
    for (MiniAttachmentChip *chip : std::as_const(unused)) {
        chip->hide();
        chip->deleteLater();
    }
    for (MiniAttachmentChip *chip : std::as_const(chips)) {
        m_layout->addWidget(chip, 0, Qt::AlignVCenter);
        chip->show();
    }
    m_chips = chips;
    m_layout->activate();
    // The row's width sets how far the strip scrolls.
    m_row->resize(m_layout->sizeHint().width(), trayHeight);
}

void MiniAttachmentTray::reveal(const ChatAttachment &attachment)
{
    revealAttachment(m_workspace, attachment);
}

void MiniAttachmentTray::wheelEvent(QWheelEvent *event)
{
    scrollSideways(*this, event);
}

} // namespace tavro
